#pragma once
// CVolumeComboBox: the lot-size box of the order panel. It validates what the trader types and
// keeps the panel's Buy and Sell buttons in step with the panel's three readiness marks.

#include <QComboBox>

namespace meridan::controls {

// Implemented by the dialog that owns the box (the order panel).
class VolumeComboOwner {
  public:
    virtual ~VolumeComboOwner() = default;
    // Readiness mark 1: the lot size is usable.
    virtual void setVolumeValid(bool valid) = 0;
    // Readiness marks 2 and 3.
    virtual bool stopLossPresent() const = 0;
    virtual bool takeProfitPresent() const = 0;
    // Enables or disables both the Buy and the Sell button.
    virtual void setOrderButtonsEnabled(bool enabled) = 0;
};

class CVolumeComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit CVolumeComboBox(QWidget* parent = nullptr);

    void setOwner(VolumeComboOwner* owner) { owner_ = owner; }
    // Texts may be at most digits + 2 characters long.
    void setDigitAllowance(int digits) { digits_ = digits; }
    int digitAllowance() const { return digits_; }

  private:
    void textEdited(const QString& text);
    void itemChosen();
    void markValid();

    VolumeComboOwner* owner_ = nullptr;
    int digits_;
};

}  // namespace meridan::controls
