/*
 * Stacks two arrow buttons that step a number shown in a buddy QLineEdit. The value lives only in
 * the buddy's text: value() parses it, and setValue writes it back formatted with settings_. step
 * computes the next value through stepSpinValue, writes it and emits valueStepped. An event filter
 * on the buddy mirrors its enabled state and turns the Up and Down keys into steps. Without a
 * buddy, values read as 0 and steps do nothing.
 */
#include "controls/numspinctrl.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace meridan::controls {

CNumSpinCtrl::CNumSpinCtrl(QWidget* parent) : QWidget(parent) {
    // The layout and the buttons are built in unique_ptrs and released only once they have owners:
    // the buttons have this widget as parent, the layout goes to setLayout.
    auto layout = std::make_unique<QVBoxLayout>();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto makeButton = [this, &layout](Qt::ArrowType arrow, int steps) {
        auto button = std::make_unique<QToolButton>(this);
        button->setArrowType(arrow);
        // Auto repeat keeps stepping while a button is held, and NoFocus leaves the keyboard focus
        // in the buddy.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        // Two halves of the buddy's height, like the buttons of a spin box.
        button->setMinimumSize(8, 6);
        button->setIconSize(QSize(8, 6));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button.get(), &QToolButton::clicked, this, [this, steps] { step(steps); });
        layout->addWidget(button.get());
        return button.release();
    };
    up_ = makeButton(Qt::UpArrow, 1);
    down_ = makeButton(Qt::DownArrow, -1);
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    setLayout(layout.release());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The filter is removed from a buddy that outlives this control.
CNumSpinCtrl::~CNumSpinCtrl() {
    if (!buddy_.isNull()) {
        buddy_->removeEventFilter(this);
    }
}

QSize CNumSpinCtrl::sizeHint() const {
    // The height follows the buddy's size hint, with 22 used while there is no buddy.
    return {16, buddy_.isNull() ? 22 : buddy_->sizeHint().height()};
}

QSize CNumSpinCtrl::minimumSizeHint() const {
    return {12, 14};
}

// buddyObject_ is kept beside the guarded pointer so eventFilter can compare identities. Passing
// null detaches the control.
void CNumSpinCtrl::setBuddy(QLineEdit* buddy) {
    if (!buddy_.isNull()) {
        buddy_->removeEventFilter(this);
    }
    buddy_ = buddy;
    buddyObject_ = buddy;
    if (buddy != nullptr) {
        buddy->installEventFilter(this);
        setEnabled(buddy->isEnabled());
        updatePosition(value());
        updateGeometry();
    }
}

QLineEdit* CNumSpinCtrl::buddy() const {
    return buddy_;
}

void CNumSpinCtrl::setValue(double value) {
    if (buddy_.isNull()) {
        return;
    }
    buddy_->setText(formatSpinValue(value, settings_));
    updatePosition(value);
}

double CNumSpinCtrl::value() const {
    return buddy_.isNull() ? 0.0 : readSpinValue(buddy_->text(), settings_.decimalPoint);
}

void CNumSpinCtrl::setRangeAndDelta(double minimum, double maximum, double delta) {
    settings_.minimum = minimum;
    settings_.maximum = maximum;
    settings_.delta = delta;
    // A zero delta stores the range but leaves integerRange and the position as they were.
    if (delta != 0.0) {
        settings_.integerRange = integerRangeFor(minimum, maximum, delta);
        updatePosition(value());
    }
}

// Setters like this one affect only later formatting or parsing; the buddy's current text is not
// reformatted.
void CNumSpinCtrl::setDecimals(int decimals) {
    settings_.decimals = decimals;
}

void CNumSpinCtrl::setFormat(const QString& format) {
    settings_.format = format;
}

void CNumSpinCtrl::setTrimZeros(bool trim) {
    settings_.trimZeros = trim;
}

void CNumSpinCtrl::setDecimalPoint(QChar point) {
    settings_.decimalPoint = point;
}

void CNumSpinCtrl::setWrap(bool wrap) {
    wrap_ = wrap;
}

void CNumSpinCtrl::updatePosition(double value) {
    // When positionFromValue yields nothing, the previous position is kept.
    if (auto position = positionFromValue(value, settings_)) {
        position_ = *position;
    }
}

void CNumSpinCtrl::step(int steps) {
    // Zero steps, a missing buddy or a disabled buddy leave the value alone and emit nothing.
    if (steps == 0 || buddy_.isNull() || !buddy_->isEnabled()) {
        return;
    }
    const double next = stepSpinValue(value(), steps, settings_, wrap_);
    setValue(next);
    // Emitted after the text is set, so receivers reading value() see the new number.
    emit valueStepped(next);
}

bool CNumSpinCtrl::eventFilter(QObject* watched, QEvent* event) {
    // Identity only: the buddy may be on its way out, when it is no QLineEdit any more.
    if (watched == buddyObject_ && !buddy_.isNull()) {
        if (event->type() == QEvent::EnabledChange) {
            setEnabled(buddy_->isEnabled());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                step(key == Qt::Key_Up ? 1 : -1);
                // Consumed, so the buddy never receives Up or Down.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace meridan::controls
