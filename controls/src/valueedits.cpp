/*
 * Qt widgets for typing numbers and clock times, plus a check box drawn as a padlock. Each edit
 * installs a validator that normalises the separator and hands the text to the checks in
 * valueeditlogic. On focus loss, or when storedText is asked, an edited text is turned into its
 * corrected or completed form. CTimeSpin adds up and down buttons that forward to the CTimeEdit
 * set as its buddy, and follows that edit's enabled state through an event filter. CImageCheckBox
 * paints a padlock picture, open when checked, in place of the style's indicator.
 */
#include "controls/valueedits.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <memory>

namespace meridan::controls {

namespace {

class NumericValidator final : public QValidator {
  public:
    NumericValidator(const NumericEditFormat& format, QObject* parent)
        : QValidator(parent), format_(format) {}
    // Only Acceptable or Invalid is returned, so Qt rejects any keystroke that leaves a
    // non-matching text; partial texts must therefore pass isNumericEditInput.
    State validate(QString& input, int&) const override {
        // Whatever the keyboard's decimal key gives, the field holds a point.
        input.replace(u',', u'.');
        return isNumericEditInput(input, format_) ? Acceptable : Invalid;
    }

  private:
    // A reference to the edit's own format, so a later setFormat applies to validation without a
    // new validator.
    const NumericEditFormat& format_;
};

class TimeValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // A point typed as the separator becomes the colon that readClock expects: "9.30" is held
        // as "9:30".
        input.replace(u'.', u':');
        return isTimeEditInput(input) ? Acceptable : Invalid;
    }
};

constexpr int kPictureSize = 16;
constexpr int kPictureGap = 4;

// A padlock, its shackle open or closed.
QPixmap padlock(bool open, bool enabled) {
    QPixmap pixmap(kPictureSize, kPictureSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Grey when disabled, green when open, brown when locked; outlines are darker shades of the
    // same colour.
    const QColor body = !enabled ? QColor(170, 170, 170) : open ? QColor(40, 150, 60) : QColor(150, 110, 30);
    p.setPen(QPen(body.darker(140), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(5, 8);
    shackle.lineTo(5, 5);
    shackle.arcTo(QRectF(5, 1.5, 6, 7), 180, -180);
    // When open, the right leg stops higher and the whole shackle is shifted right and up, so it
    // looks lifted out of the body.
    shackle.lineTo(11, open ? 3.5 : 8);
    if (open)
        p.translate(2.5, -0.5);
    p.drawPath(shackle);
    // The shift is cleared so the body and keyhole are drawn in place.
    p.resetTransform();
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(8, 10.8), 1.3, 1.3);
    return pixmap;
}

}  // namespace

CNumericEdit::CNumericEdit(QWidget* parent) : QLineEdit(parent) {
    // The validator is parented to the edit, which deletes it.
    setValidator(new NumericValidator(format_, this));
    setAlignment(Qt::AlignRight);
}

void CNumericEdit::setFormat(const NumericEditFormat& format) {
    format_ = format;
}

void CNumericEdit::showValue(const QString& text) {
    shown_ = text;
    setText(text);
}

QString CNumericEdit::storedText() const {
    // An untouched text is returned as shown; an edited one is clamped and finished first.
    return isEdited() ? correctedNumericText(text(), format_) : text();
}

void CNumericEdit::focusOutEvent(QFocusEvent* event) {
    if (isEdited()) {
        const QString corrected = correctedNumericText(text(), format_);
        // setText is called only on a real change, since it also moves the cursor and clears the
        // modified state.
        if (corrected != text())
            setText(corrected);
    }
    QLineEdit::focusOutEvent(event);
}

CTimeEdit::CTimeEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new TimeValidator(this));
    setPlaceholderText(QString::fromLatin1(kTimeNotSet));
}

void CTimeEdit::showValue(const QString& text) {
    shown_ = text;
    setText(text);
}

QString CTimeEdit::storedText() const {
    if (!isEdited())
        return text();
    return completedTimeText(text()).value_or(QString::fromLatin1(kTimeNotSet));
}

void CTimeEdit::stepBy(int steps) {
    if (!isEnabled() || isReadOnly())
        return;
    const int cursor = cursorPosition();
    // A cursor in or just after the "HH" part (positions 0 to 2) steps hours; further right it
    // steps minutes.
    const auto section = cursor <= 2 ? TimeSection::Hours : TimeSection::Minutes;
    setText(steppedTimeText(text(), steps, section));
    // setText puts the cursor at the end, so it is put back, kept within the new text's length.
    setCursorPosition(std::min<int>(cursor, static_cast<int>(text().size())));
}

void CTimeEdit::focusOutEvent(QFocusEvent* event) {
    if (isEdited()) {
        const QString completed = storedText();
        if (completed != text())
            setText(completed);
    }
    QLineEdit::focusOutEvent(event);
}

void CTimeEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // Up and Down are consumed here and never reach QLineEdit.
        stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

CTimeSpin::CTimeSpin(QWidget* parent) : QWidget(parent) {
    auto layout = std::make_unique<QVBoxLayout>();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [arrow, steps, name] :
         {std::tuple{Qt::UpArrow, 1, "up"}, std::tuple{Qt::DownArrow, -1, "down"}}) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        // The buttons take no focus, so a click leaves focus and the cursor in the time edit,
        // which keeps stepBy's choice of section.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(8, 6);
        button->setIconSize(QSize(8, 6));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Each button's lambda keeps its own copy of the step count, +1 or -1.
        connect(button, &QToolButton::clicked, this, [this, s = steps] { step(s); });
        layout->addWidget(button);
    }
    // Ownership of the layout passes to the widget here.
    setLayout(layout.release());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CTimeSpin::setBuddy(CTimeEdit* buddy) {
    // The filter moves from the old buddy, if it still exists, to the new one, and the spin starts
    // with the new buddy's enabled state.
    if (!buddy_.isNull())
        buddy_->removeEventFilter(this);
    buddy_ = buddy;
    buddyObject_ = buddy;
    if (buddy != nullptr) {
        buddy->installEventFilter(this);
        setEnabled(buddy->isEnabled());
    }
}

void CTimeSpin::step(int steps) {
    if (!buddy_.isNull())
        buddy_->stepBy(steps);
}

QSize CTimeSpin::sizeHint() const {
    return {16, buddy_.isNull() ? 22 : buddy_->sizeHint().height()};
}

bool CTimeSpin::eventFilter(QObject* watched, QEvent* event) {
    // Only enabled changes of the current buddy are acted on; the event is still passed on.
    if (watched == buddyObject_ && !buddy_.isNull() && event->type() == QEvent::EnabledChange)
        setEnabled(buddy_->isEnabled());
    return QWidget::eventFilter(watched, event);
}

CImageCheckBox::CImageCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

QSize CImageCheckBox::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int textWidth = text().isEmpty() ? 0 : kPictureGap + metrics.horizontalAdvance(text());
    // The picture, the gap and the text width, plus 1 pixel on each side; the height is the larger
    // of picture and font, plus 2.
    return {kPictureSize + textWidth + 2, std::max(kPictureSize, metrics.height()) + 2};
}

QSize CImageCheckBox::minimumSizeHint() const {
    // The minimum equals the preferred size, so layouts do not squeeze the picture or the text.
    return sizeHint();
}

bool CImageCheckBox::hitButton(const QPoint& position) const {
    // A click anywhere on the widget, text included, toggles it.
    return rect().contains(position);
}

void CImageCheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int top = (height() - kPictureSize) / 2;
    p.drawPixmap(1, top, padlock(isChecked(), isEnabled()));
    const QRect textRect(1 + kPictureSize + kPictureGap, 0, width() - kPictureSize - kPictureGap - 2,
                         height());
    style()->drawItemText(&p, textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, palette(),
                          isEnabled(), text(), QPalette::WindowText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame surrounds the text area, not the picture.
        focus.rect = textRect.adjusted(-1, 1, 1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

}  // namespace meridan::controls
