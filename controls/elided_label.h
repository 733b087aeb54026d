// A one-line label that keeps its whole text but draws what does not fit cut off with
// "…", the whole text as its tool tip: for lines of a fixed height, such as a status
// line, whose texts (paths, long reports) may be wider than the window.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // Sets the text and its tool tip.
    void SetText(const QString& text);
    // Whether the text is wider than the label (drawn cut off).
    bool Elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
