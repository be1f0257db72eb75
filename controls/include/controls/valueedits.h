#pragma once
// The value controls of the engine editor and the session values dialog: the masked numeric edit, the time
// edit with its spin, and the image check box that unlocks a value for editing.
//
// Both edits remember the text they were last given to show. Until the user changes it (typing or a spin
// step) they give it back untouched, whatever it holds, so showing a value and storing it again changes
// nothing; an edited text is finished as on leaving the field.

#include "controls/valueeditlogic.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace meridan::controls {

class CNumericEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit CNumericEdit(QWidget* parent = nullptr);

    // Digits, decimals, range and the minus sign; typed text outside the digits is refused, a typed comma
    // becomes the point.
    void setFormat(const NumericEditFormat& format);
    const NumericEditFormat& format() const { return format_; }

    // Shows a value as it is (it may break the limits: nothing is lost by showing it).
    void showValue(const QString& text);
    bool isEdited() const { return text() != shown_; }
    // The value to store: the shown text while unedited, else the text as leaving the field leaves it.
    QString storedText() const;

  protected:
    void focusOutEvent(QFocusEvent* event) override;

  private:
    NumericEditFormat format_;
    QString shown_;
};

class CTimeEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit CTimeEdit(QWidget* parent = nullptr);

    void showValue(const QString& text);
    bool isEdited() const { return text() != shown_; }
    // The shown text while unedited, else "HH:mm" or "-1".
    QString storedText() const;

    // Moves the part under the cursor (hours in the first two places, minutes after) by `steps`.
    void stepBy(int steps);

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString shown_;
};

// Up and down buttons beside a time edit; they step its hours or minutes and are enabled with it.
class CTimeSpin : public QWidget {
    Q_OBJECT

  public:
    explicit CTimeSpin(QWidget* parent = nullptr);
    void setBuddy(CTimeEdit* buddy);
    CTimeEdit* buddy() const { return buddy_; }
    void step(int steps);

    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<CTimeEdit> buddy_;
    const QObject* buddyObject_ = nullptr;
};

// A check box drawn as a padlock: closed while clear (the value is locked), open while ticked.
class CImageCheckBox : public QCheckBox {
    Q_OBJECT

  public:
    explicit CImageCheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};

}  // namespace meridan::controls
