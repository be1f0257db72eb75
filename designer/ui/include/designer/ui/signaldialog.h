#pragma once
// The signal filter editor: the designer's Filters page, and the same page in a window of its own. A grid of
// (object, signal) rows with one cell per chart period, fed from the terminal's catalogs and its
// MR_SignalFilters.csv, written back and announced to the terminal ("GET_SIGNALFILTERS ") at Apply.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>

#include "designer/signal_filters.h"
#include "designer/ui/designer_context.h"
#include "designer/ui/enginedialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace meridan::controls {
class CListCtrlEx;
}

namespace meridan::designer::ui {

class CDesignDialog;

class CSignalDialog : public QWidget {
    Q_OBJECT

  public:
    static constexpr int IDD = 162;

    struct Hooks {
        ErrorBoxFn errorBox = showErrorBox;
        // Speaks a text through the terminal page's speech output; empty: nothing is spoken.
        std::function<void(std::string_view text)> speak;
    };

    // Reads the filters of `terminal` (an "MR_Command Error" box when there are none yet) and its catalogs.
    CSignalDialog(TerminalBinding& terminal, Hooks hooks, QWidget* parent = nullptr);
    ~CSignalDialog() override;

    const FilterGrid& grid() const { return grid_; }
    controls::CListCtrlEx* list() const { return list_; }
    QComboBox* objectList() const { return object_; }
    QComboBox* signalList() const { return signal_; }
    QComboBox* periodList() const { return period_; }
    // The row of the grid's selection mark, or -1.
    int selectedRow() const;

    void add();
    void deleteRow();
    void sound();
    void apply();
    // Double-click on a cell: a period cell toggles.
    void toggle(int row, int column);

  private:
    void buildPage();
    void fillLists();
    void showRows();
    void showRow(int row);
    void selectRow(int row);
    void objectChosen();
    void signalChosen();
    void periodChosen();
    void rowClicked();
    void updateButtons();
    void fillSignals(const QString& object);
    void selectPair(bool keepSelection);
    std::string filePath() const;

    TerminalBinding& terminal_;
    Hooks hooks_;
    FilterGrid grid_;
    controls::CListCtrlEx* list_ = nullptr;
    QComboBox* object_ = nullptr;
    QComboBox* signal_ = nullptr;
    QComboBox* period_ = nullptr;
    QComboBox* cellObject_ = nullptr;
    QComboBox* cellSignal_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* sound_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// The filter editor in a window of its own, for the terminal selected when it opens. Its texts go to the
// open designer's status line, or to its own when no designer is open.
class CSignalWindow : public QDialog {
    Q_OBJECT

  public:
    static constexpr const char* kTitle = "Meridan Signal Filters";

    CSignalWindow(panel::PanelModel& model, std::size_t page, std::function<CDesignDialog*()> openDesigner,
                  CSignalDialog::Hooks hooks, QWidget* parent = nullptr);
    ~CSignalWindow() override;

    CSignalDialog* editor() const { return editor_; }
    QLabel* statusLine() const { return status_; }

  private:
    std::unique_ptr<TerminalBinding> binding_;
    std::function<CDesignDialog*()> openDesigner_;
    CSignalDialog* editor_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace meridan::designer::ui
