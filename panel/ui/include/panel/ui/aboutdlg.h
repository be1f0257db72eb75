#pragma once
// The About box: picture, version text, a year line, the link and an animation; "OK" closes it.
#include <QDialog>

namespace meridan::panel::ui {

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDD = 100;
    static constexpr const char* kTitle = "About KT_command";
    static constexpr const char* kVersionText = "Meridan Version 1.0";

    // linkTarget: the address the link shows (a setting); clicking it opens nothing.
    explicit CAboutDlg(const QString& linkTarget, QWidget* parent = nullptr);
};

}  // namespace meridan::panel::ui
