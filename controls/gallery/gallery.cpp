// The dialog controls in typical states: a session list with cell colours, a sort arrow and an
// open combo box editor, a filter grid, and the small helpers. With --screenshot FILE it opens the
// editor's drop-down, saves what the screen shows of the window and exits (non-zero when the
// editor or its drop-down could not be opened).

#include "controls/controlid.h"
#include "controls/enginecombos.h"
#include "controls/listctrlex.h"
#include "controls/msghook.h"
#include "controls/numspinctrl.h"
#include "controls/volumecombobox.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace meridan::controls;

namespace {

// Background of switch cells: kAuto for "Auto", kManual for anything else; kAuto also marks the
// off cells of the filter grid.
const QColor kAuto(169, 169, 169);
const QColor kManual(220, 220, 220);
// Background of the filter grid's on cells and of one lit start switch.
const QColor kGreen(0, 255, 0);
const QColor kVioletRed(199, 21, 133);
// kLots is the background of the lot and buy-profit cells; the two dark colours are the text
// colours chosen by a value's sign.
const QColor kLots(255, 255, 240);
const QColor kDarkGreen(0, 64, 0);
const QColor kDarkRed(128, 0, 0);
const QColor kHedgeBuy(153, 216, 234);

// Takes a widget made for the Qt widget tree: its parent (or the layout it joins) owns it.
template <class T, class... Args>
T* make(Args&&... args) {
    // The unique_ptr only guards construction and gives up the object at once, so the pointer has
    // to reach a parent or a layout; with a parent argument the parent owns it straight away.
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// One row of the sessions list: number goes to column 0 through insertRow, the other eight fields
// to columns 1 to 8 in declaration order.
struct Session {
    const char* number;
    const char* start;
    const char* rule;
    const char* operation;
    const char* startAuto;
    const char* exitAuto;
    const char* buyLots;
    const char* buyProfit;
    const char* profit;
};

constexpr Session kSessions[] = {
    {"12", "2024.03.04 09:15", "A", "BUY", "Auto", "Auto", "0.30", "124.50", "124.50"},
    {"9", "2024.03.01 16:40", "C", "SELL", "Manual", "Auto", "-", "-", "-37.20"},
    {"15", "2024.03.05 11:02", "B", "BUYSELL", "Auto", "Manual", "1.20", "-8.75", "19.10"},
    {"3", "2024.02.27 08:30", "A", "SELL", "Auto", "Auto", "-", "-", "250.00"},
    {"21", "2024.03.06 14:55", "D", "BUY", "Manual", "Manual", "0.05", "3.10", "3.10"},
    {"7", "2024.02.29 10:12", "S", "BUYSELL", "Auto", "Auto", "0.60", "-61.40", "-44.80"},
};

// Adds the nine columns with their sort types and the toggle flag, then the rows with their texts
// and cell colours, two extra highlights, and finally sorts by column 0.
void fillSessions(CListCtrlEx& list) {
    const struct {
        const char* title;
        int width;
        int sortType;
    } columns[] = {{"SesNbr", 60, kSortWhole},
                   {"Start Date", 130, kSortDateTime},
                   {"Start Rule", 70, kSortTextNoCase},
                   {"Operation", 80, kSortTextNoCase},
                   {"Start Automatic", 110, kSortTextNoCase},
                   {"Exit Automatic", 100, kSortTextNoCase},
                   {"B NbrLot", 70, kSortNumberOrTextNoCase},
                   {"B Profit", 80, kSortNumberOrTextNoCase},
                   {"Profit", 80, kSortReal}};
    // Columns go in at positions 0 to 8 in order, so each one is appended.
    int c = 0;
    for (const auto& column : columns) {
        list.insertColumn(c, QString::fromLatin1(column.title), Qt::AlignHCenter, column.width);
        list.setColumnSort(c, column.sortType, kSortToggle);
        ++c;
    }
    list.setGridLines(true);
    list.setItemHeight(20);
    int row = 0;
    for (const Session& s : kSessions) {
        list.insertRow(row, QString::fromLatin1(s.number));
        const char* texts[] = {s.start,    s.rule,    s.operation, s.startAuto,
                               s.exitAuto, s.buyLots, s.buyProfit, s.profit};
        // k + 1 because column 0 already holds the session number.
        for (int k = 0; k < 8; ++k) {
            list.setText(row, k + 1, QString::fromLatin1(texts[k]));
        }
        // Columns 4 and 5 are the two switch columns; their colour follows the text just written.
        for (int k : {4, 5}) {
            list.setCellColors(row, k, list.text(row, k) == QLatin1String("Auto") ? kAuto : kManual,
                               QColor());
        }
        list.setCellColors(row, 6, kLots, QColor());
        const double buyProfit = list.text(row, 7).toDouble();
        list.setCellColors(row, 7, kLots, buyProfit < 0 ? kDarkRed : kDarkGreen);
        // Only a negative profit gets dark red text; otherwise the invalid QColor leaves the text
        // colour to the next layer, e.g. "-37.20" red, "250.00" unchanged.
        list.setCellColors(row, 8, QColor(Qt::white), list.text(row, 8).toDouble() < 0 ? kDarkRed : QColor());
        ++row;
    }
    // Rule flags light some start switches.
    list.setCellColors(0, 4, kGreen, QColor());
    list.setCellColors(3, 4, kVioletRed, QColor(Qt::white));
    // Passes toggle as a header click would; kSortWhole compares the numbers as whole numbers, so
    // "9" and "12" compare as 9 < 12 and not as text.
    list.sort(0, true);
}

// Object and Signal columns, then one column per period; each row's cells string holds one
// character per period.
void fillFilters(CListCtrlEx& grid) {
    grid.insertColumn(0, QStringLiteral("Object"), Qt::AlignHCenter, 100);
    grid.insertColumn(1, QStringLiteral("Signal"), Qt::AlignLeft, 100);
    const char* periods[] = {"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN"};
    for (int k = 0; k < 9; ++k) {
        grid.insertColumn(k + 2, QString::fromLatin1(periods[k]), Qt::AlignHCenter, 40);
    }
    grid.setGridLines(true);
    grid.setItemHeight(20);
    const struct {
        const char* object;
        const char* signal;
        const char* cells;
    } rows[] = {{"UPFRACTAL", "CROSS_UP", "101100010"},
                {"RESISTANCE", "BREAK", "000011100"},
                {"PIVOT_HIGH", "TOUCH", "110000001"}};
    int row = 0;
    for (const auto& r : rows) {
        grid.insertRow(row, QString::fromLatin1(r.object));
        grid.setText(row, 1, QString::fromLatin1(r.signal));
        for (int k = 0; k < 9; ++k) {
            // Only '1' counts as on; e.g. "101100010" lights M1, M15, M30 and W1.
            const bool on = r.cells[k] == '1';
            grid.setText(row, k + 2, on ? QStringLiteral("1") : QStringLiteral("0"));
            grid.setCellColors(row, k + 2, on ? kGreen : kAuto, QColor());
        }
        ++row;
    }
}

// The panel owns the volume box and is the link of the engine combos, answering their calls with
// fixed values and its own widgets.
class HelperPanel : public QGroupBox, public VolumeComboOwner, public EngineEditorLink {
  public:
    explicit HelperPanel(QWidget* parent) : QGroupBox(QStringLiteral("Small helpers"), parent) {
        // Constructed with this, the grid becomes the panel's layout, and widgets added to it are
        // reparented to the panel.
        auto* grid = make<QGridLayout>(this);

        grid->addWidget(make<QLabel>(QStringLiteral("Initial Lot")), 0, 0);
        auto* lot = make<QLineEdit>(QStringLiteral("0.1"));
        lot->setMaximumWidth(70);
        auto* spin = make<CNumSpinCtrl>();
        spin->setBuddy(lot);
        spin->setRangeAndDelta(0.1, 10, 0.1);
        spin->setValue(0.3);
        auto* lotRow = make<QHBoxLayout>();
        lotRow->setSpacing(1);
        lotRow->addWidget(lot);
        lotRow->addWidget(spin);
        lotRow->addStretch();
        grid->addLayout(lotRow, 0, 1);

        grid->addWidget(make<QLabel>(QStringLiteral("Volume")), 1, 0);
        volume_ = make<CVolumeComboBox>();
        volume_->addItems({"0.01", "0.02", "0.03", "0.04", "0.05", "1.00", "2.00", "3.00", "4.00", "5.00",
                           "6.00", "7.00", "8.00"});
        volume_->setCurrentText(QStringLiteral("0.05"));
        // The panel receives the volume box's calls through the VolumeComboOwner overrides below.
        volume_->setOwner(this);
        setControlId(volume_, 1091);
        buy_ = make<QPushButton>(QStringLiteral("Buy"));
        sell_ = make<QPushButton>(QStringLiteral("Sell"));
        auto* orderRow = make<QHBoxLayout>();
        orderRow->addWidget(volume_);
        orderRow->addWidget(buy_);
        orderRow->addWidget(sell_);
        orderRow->addStretch();
        grid->addLayout(orderRow, 1, 1);

        grid->addWidget(make<QLabel>(QStringLiteral("Start Rule / Operation")), 2, 0);
        startRule_ = make<CStartRuleCombo>();
        // 'A' to 'R' inclusive, 18 items.
        for (char letter = 'A'; letter <= 'R'; ++letter) {
            startRule_->addItem(QString(QChar(letter)));
        }
        operation_ = make<COperationCombo>();
        operation_->addItems({"BUY", "SELL", "BUYSELL"});
        // The links are set once both boxes are filled.
        startRule_->setLink(this);
        operation_->setLink(this);
        caption_ = make<QLineEdit>(QStringLiteral("A BUY"));
        caption_->setReadOnly(true);
        auto* engineRow = make<QHBoxLayout>();
        engineRow->addWidget(startRule_);
        engineRow->addWidget(operation_);
        engineRow->addWidget(caption_);
        // Five rule boxes, each reset to start rule "A", so each holds "A" and "-1" with "A"
        // chosen.
        for (int k = 0; k < 5; ++k) {
            auto* box = make<QComboBox>();
            resetRuleBox(box, QStringLiteral("A"));
            rules_.append(box);
            engineRow->addWidget(box);
        }
        engineRow->addStretch();
        grid->addLayout(engineRow, 2, 1);
        grid->setColumnStretch(1, 1);
    }

    // Volume validity is ignored and stop-loss and take-profit always count as present; only the
    // order buttons react.
    void setVolumeValid(bool) override {}
    bool stopLossPresent() const override { return true; }
    bool takeProfitPresent() const override { return true; }
    void setOrderButtonsEnabled(bool enabled) override {
        buy_->setEnabled(enabled);
        sell_->setEnabled(enabled);
    }

    // Always start rule "A", and every operation is free for any start rule, so the operation box
    // is never narrowed.
    QString editedStartRule() const override { return QStringLiteral("A"); }
    QStringList freeOperations(const QString&) const override { return {"BUY", "SELL", "BUYSELL"}; }
    QComboBox* startRuleBox() const override { return startRule_; }
    QComboBox* operationBox() const override { return operation_; }
    QList<QComboBox*> ruleBoxes() const override { return rules_; }
    void setCaption(const QString& caption) override { caption_->setText(caption); }

  private:
    CVolumeComboBox* volume_ = nullptr;
    QPushButton* buy_ = nullptr;
    QPushButton* sell_ = nullptr;
    CStartRuleCombo* startRule_ = nullptr;
    COperationCombo* operation_ = nullptr;
    QLineEdit* caption_ = nullptr;
    QList<QComboBox*> rules_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString screenshot;
    const QStringList args = QApplication::arguments();
    // The screenshot path is taken only when a value follows the flag; a trailing "--screenshot"
    // leaves screenshot empty and the gallery runs interactively.
    if (const auto at = args.indexOf(QStringLiteral("--screenshot")); at >= 0 && at + 1 < args.size()) {
        screenshot = args[at + 1];
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Meridan controls gallery"));
    auto* layout = make<QVBoxLayout>(&window);
    layout->addWidget(
        make<QLabel>(QStringLiteral("Sessions (sorted by SesNbr; Start Automatic being edited)")));
    auto* sessions = make<CListCtrlEx>();
    setControlId(sessions, 1000);
    fillSessions(*sessions);
    layout->addWidget(sessions, 3);

    // The switch cells are edited with a combo box, as the terminal page's switch editor would.
    auto* switchEditor = make<QComboBox>(&window);
    switchEditor->addItems({"Auto", "Manual"});
    // The list drops down below the cell instead of covering it.
    switchEditor->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    switchEditor->hide();
    for (int column : {4, 5}) {
        // One editor serves both switch columns; the end callback takes the chosen text, recolours
        // the cell the same way fillSessions does and returns kEndWrite so the text is written.
        sessions->setColumnEditor(column, switchEditor, {}, [](EditEvent& e) {
            e.text = static_cast<QComboBox*>(e.editor)->currentText();
            e.list.setCellColors(e.row, e.column, e.text == QLatin1String("Auto") ? kAuto : kManual,
                                 QColor());
            return kEndWrite;
        });
    }

    layout->addWidget(make<QLabel>(QStringLiteral("Signal filters")));
    auto* filters = make<CListCtrlEx>();
    fillFilters(*filters);
    layout->addWidget(filters, 2);
    layout->addWidget(make<HelperPanel>(&window));
    window.resize(960, 600);
    window.move(0, 0);
    window.show();

    if (screenshot.isEmpty()) {
        // The zero-delay timer fires once the event loop runs and opens the editor on row 2,
        // column 4.
        QTimer::singleShot(0, sessions, [sessions] { sessions->beginEdit(2, 4); });
        return QApplication::exec();
    }

    int status = 0;
    // The first timer opens the edit and its drop-down, the second checks and captures; status,
    // captured by reference, carries the first failure code to the exit code.
    QTimer::singleShot(700, &window, [&] {
        window.activateWindow();
        if (!sessions->beginEdit(2, 4)) {
            std::fprintf(stderr, "gallery: the editor did not open\n");
            status = 2;
        }
        switchEditor->showPopup();
    });
    QTimer::singleShot(1800, &window, [&] {
        // Testing status first keeps code 2 from being replaced by 3; a failed save still sets 4.
        if (status == 0 && !CMsgHook::dropDownOpen(switchEditor)) {
            std::fprintf(stderr, "gallery: the drop-down did not open\n");
            status = 3;
        }
        // The capture area is the window's frame, widened to the popup's frame when a popup is
        // open, since the drop-down can reach past the window.
        QRect area = window.frameGeometry();
        if (QWidget* popup = QApplication::activePopupWidget()) {
            area = area.united(popup->frameGeometry());
        }
        // grabWindow(0, ...) copies that rectangle of the whole screen in screen coordinates.
        const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        if (!shot.save(screenshot, "PNG")) {
            std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(screenshot));
            status = 4;
        }
        // exec below returns this status as the program's exit code.
        QApplication::exit(status);
    });
    return QApplication::exec();
}
