#include "controls/gdip_button.h"

#include <QFocusEvent>
#include <QPainter>

#include "controls/resource_image.h"

CGdipButton::CGdipButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

bool CGdipButton::LoadStdImage(int number) {
    QPixmap image = ResourceImage(ResourceKind::Png, number);
    if (image.isNull()) return false;
    SetImage(image);
    return true;
}

bool CGdipButton::LoadAltImage(int number) {
    QPixmap image = ResourceImage(ResourceKind::Png, number);
    if (image.isNull()) return false;
    SetAltImage(image);
    return true;
}

bool CGdipButton::LoadBitmaps(int normalNumber, int secondNumber) {
    QPixmap normal = ResourceImage(ResourceKind::Bitmap, normalNumber);
    QPixmap second = ResourceImage(ResourceKind::Bitmap, secondNumber);
    // Neither image is kept unless both load.
    if (normal.isNull() || second.isNull()) return false;
    SetImage(normal);
    second_ = second;
    update();
    return true;
}

void CGdipButton::SetImage(const QPixmap& image) {
    image_ = image;
    updateGeometry();
    update();
}

void CGdipButton::SetAltImage(const QPixmap& image) {
    alt_ = image;
    // An alternate image makes the button checkable, which makes QAbstractButton call
    // nextCheckState on each click.
    setCheckable(true);
    update();
}

void CGdipButton::SetAltShown(bool shown) {
    // Without an alternate image the button keeps its main image, whatever is asked.
    altShown_ = shown && !alt_.isNull();
    if (isCheckable()) setChecked(altShown_);
    update();
}

void CGdipButton::nextCheckState() {
    // A toggle button alternates its images on every click.
    QAbstractButton::nextCheckState();
    altShown_ = isChecked() && !alt_.isNull();
    update();
}

QSize CGdipButton::sizeHint() const {
    // The size hint uses the main image, falls back to the alternate image, and is 24 by 24 when
    // there is neither.
    const QPixmap& image = image_.isNull() ? alt_ : image_;
    if (image.isNull()) return {24, 24};
    return image.deviceIndependentSize().toSize();
}

void CGdipButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CGdipButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CGdipButton::focusInEvent(QFocusEvent* event) {
    // Focus gained by a mouse click leaves the focus frame off.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CGdipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool down = isDown();
    // Image priority: the second-state image while hovered or held down, else the alternate image
    // when shown, else the main image.
    const QPixmap* image = altShown_ && !alt_.isNull() ? &alt_ : &image_;
    const bool secondState = !second_.isNull() && (down || hovered_);
    if (secondState) image = &second_;
    if (image->isNull()) return;

    QRect target(QPoint(0, 0), image->deviceIndependentSize().toSize());
    target.moveCenter(rect().center());
    // The one-pixel press shift and the hover veil apply only to buttons without a second-state
    // image, since such a button shows those states by switching images.
    if (down && second_.isNull()) target.translate(1, 1);
    if (!isEnabled()) painter.setOpacity(0.4);
    painter.drawPixmap(target, *image);
    if (isEnabled() && hovered_ && !down && second_.isNull()) {
        // A light veil over the drawn pixels shows the pointer is over the button.
        QPixmap veil(image->size());
        veil.setDevicePixelRatio(image->devicePixelRatio());
        veil.fill(Qt::transparent);
        QPainter veilPainter(&veil);
        veilPainter.drawPixmap(0, 0, *image);
        // SourceIn keeps the veil only where the image has alpha, so transparent parts of the
        // button stay clear.
        veilPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        veilPainter.fillRect(veil.rect(), QColor(255, 255, 255, 60));
        veilPainter.end();
        painter.drawPixmap(target, veil);
    }
    if (hasFocus() && keyboardFocus_) {
        // Opacity is reset so the focus frame is not drawn at the faded 0.4.
        painter.setOpacity(1.0);
        QPen pen(QColor(0, 0, 0, 120), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

CGdipButton* MakeImageButton(QWidget* parent, const char* number, int image, const QString& tip) {
    auto* button = new CGdipButton(parent);
    button->setObjectName(QLatin1String(number));
    // A failed load is not reported; the button then has the 24 by 24 size hint and paints
    // nothing.
    button->LoadStdImage(image);
    if (!tip.isEmpty()) button->SetToolTipText(tip);
    button->setFocusPolicy(Qt::TabFocus);
    button->resize(button->sizeHint());
    return button;
}
