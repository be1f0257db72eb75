#include "panel/ui/aboutdlg.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/controlid.h"
#include "panel/ui/artwork.h"
#include "panel/ui/ids.h"

namespace meridan::panel::ui {

namespace {

// The animation control: a turning arc, running while the box is shown.
class Animation : public QWidget {
  public:
    // The timer ticks every 60 ms and each tick turns the arc 24 degrees, so one full turn takes
    // 15 ticks, about 0.9 s.
    explicit Animation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
        setFixedSize(28, 28);
        timer_->setInterval(60);
        connect(timer_, &QTimer::timeout, this, [this] {
            // The modulo keeps the angle within 0 to 359; for example, 348 + 24 = 372 becomes 12.
            angle_ = (angle_ + 24) % 360;
            update();
        });
    }

  protected:
    // The timer runs only while the box is shown, so a hidden box does no repainting.
    void showEvent(QShowEvent*) override { timer_->start(); }
    void hideEvent(QHideEvent*) override { timer_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 4-pixel inset keeps the 3-pixel pens inside the 28 by 28 widget.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(QPen(QColor(210, 215, 225), 3));
        p.drawEllipse(r);
        p.setPen(QPen(QColor(0, 170, 100), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arc angles in sixteenths of a degree, and positive angles run
        // counter-clockwise; the negated start therefore moves the 100-degree arc clockwise as the
        // angle grows.
        p.drawArc(r, -angle_ * 16, 100 * 16);
    }

  private:
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace

CAboutDlg::CAboutDlg(const QString& linkTarget, QWidget* parent) : QDialog(parent) {
    setProperty("templateId", IDD);
    setWindowTitle(QString::fromLatin1(kTitle));

    auto* picture = new QLabel(this);
    controls::setControlId(picture, ids::kAboutPicture);
    picture->setPixmap(aboutPicture());
    picture->setAccessibleName(QStringLiteral("Meridan"));
    auto* animation = new Animation(this);
    controls::setControlId(animation, ids::kAboutAnimation);
    animation->setAccessibleName(QStringLiteral("Animation"));

    auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
    controls::setControlId(version, ids::kAboutVersion);
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    auto* year = new QLabel(QStringLiteral("Copyright (C) %1").arg(QDate::currentDate().year()), this);
    controls::setControlId(year, ids::kAboutYear);
    // The target is escaped so that it shows literally and cannot break the markup; it serves as
    // both the href and the visible text.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(linkTarget.toHtmlEscaped()), this);
    controls::setControlId(link, ids::kAboutLink);
    link->setTextFormat(Qt::RichText);
    // Clicking does not open the target; the label only emits its link activation.
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    controls::setControlId(ok, ids::kAboutOk);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(year);
    texts->addWidget(link);
    auto* pictures = new QVBoxLayout;
    pictures->addWidget(picture);
    pictures->addWidget(animation, 0, Qt::AlignHCenter);
    pictures->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(pictures);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The fixed-size constraint sizes the box to its contents and stops the trader from resizing
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace meridan::panel::ui
