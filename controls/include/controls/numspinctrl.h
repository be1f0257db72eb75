#pragma once
// CNumSpinCtrl: an up-down control that steps a real number shown in its buddy edit box.

#include "controls/numspinlogic.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace meridan::controls {

class CNumSpinCtrl : public QWidget {
    Q_OBJECT

  public:
    explicit CNumSpinCtrl(QWidget* parent = nullptr);
    ~CNumSpinCtrl() override;

    // The edit box that shows the value. The Up and Down keys in it step too, and the control is
    // enabled exactly when its buddy is (a locked edit is not changed by its spin either).
    void setBuddy(QLineEdit* buddy);
    QLineEdit* buddy() const;

    // Writes the value text into the buddy (nothing without one).
    void setValue(double value);
    // The buddy's text read as a real number; 0 without a buddy.
    double value() const;

    // Recomputes the positions of the up-down control; ignored for the range while delta is 0.
    void setRangeAndDelta(double minimum, double maximum, double delta);
    void setDecimals(int decimals);
    void setFormat(const QString& format);
    void setTrimZeros(bool trim);
    void setDecimalPoint(QChar point);
    // Stepping past one end continues at the other.
    void setWrap(bool wrap);

    const NumSpinSettings& settings() const { return settings_; }
    bool wraps() const { return wrap_; }
    // Position of the up-down control, 0 ... integer range.
    int position() const { return position_; }

    // What a click does: n steps, negative downwards.
    void step(int steps);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  Q_SIGNALS:
    // After each step, with the new value.
    void valueStepped(double value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updatePosition(double value);

    QToolButton* up_ = nullptr;    // owned through the widget tree
    QToolButton* down_ = nullptr;  // owned through the widget tree
    QPointer<QLineEdit> buddy_;
    const QObject* buddyObject_ = nullptr;
    NumSpinSettings settings_;
    bool wrap_ = false;
    int position_ = 0;
};

}  // namespace meridan::controls
