// CGdipButton: a push button drawn from one of the program's images (a PNG resource) with
// a tool tip. A toggle button alternates between its image and an alternate image on each
// click; a button may also have a second-state image shown while the pointer is over it or
// it is held down (the title-bar buttons). Without a second-state image the button is
// drawn a little lighter while hovered and shifted by one pixel while held down; disabled
// it is drawn faded. Its size hint is the image's size.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

class CGdipButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CGdipButton(QWidget* parent = nullptr);

    // The image of PNG resource `number` (":/png/N"); false when there is none.
    bool LoadStdImage(int number);
    // The alternate image (PNG `number`); the button becomes a toggle button.
    bool LoadAltImage(int number);
    // Images from bitmaps (":/bitmap/N"): normal and second state (hover and pressed).
    bool LoadBitmaps(int normalNumber, int secondNumber);
    // Any picture.
    void SetImage(const QPixmap& image);
    void SetAltImage(const QPixmap& image);
    void SetToolTipText(const QString& text) { setToolTip(text); }

    // True while a toggle button shows its alternate image.
    bool IsAltShown() const { return altShown_; }
    // Shows the image (false) or the alternate image (true) without a click.
    void SetAltShown(bool shown);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QPixmap image_;
    QPixmap alt_;
    QPixmap second_;
    bool altShown_ = false;
    bool hovered_ = false;
    bool keyboardFocus_ = false;  // the focus frame shows only when the keyboard brought the focus
};

// A button showing PNG image `image`, named by its control number (its object name), with
// the tool tip `tip` (none when empty), reachable with Tab and sized to its image.
CGdipButton* MakeImageButton(QWidget* parent, const char* number, int image, const QString& tip);
