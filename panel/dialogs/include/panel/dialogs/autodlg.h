#pragma once
// The small in-place editor of an automatic/manual switch cell: radio buttons "M" and "A".
#include <QWidget>

class QRadioButton;

namespace meridan::panel {

class CAutoDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 131;
    enum Choice { Manual = 0, Automatic = 1 };

    explicit CAutoDlg(QWidget* parent = nullptr);

    int choice() const;
    void setChoice(int choice);

    // "A" when the cell reads "Auto" (any case), else "M".
    void setFromCellText(const QString& text);
    // "Auto" or "Manual" for the current choice.
    QString cellText() const;

private:
    QRadioButton* manual_;
    QRadioButton* automatic_;
};

}  // namespace meridan::panel
