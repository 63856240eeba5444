#pragma once
// A group box that draws itself from a cached picture, opaque over the window's background.

#include <QGroupBox>
#include <QPixmap>

// Its frame and caption are drawn once into a picture, again only when something that shapes
// them changes (size, caption, state, palette, font, style), and each paint copies the
// picture. Opaque, so a repaint inside it (a slider knob that moves every tick) stops here:
// nothing beneath is drawn, and the style's frame and caption are not drawn again. Beneath
// it there must be nothing but the parent's plain background, which the picture starts from.
class OpaqueGroupBox : public QGroupBox {
public:
    explicit OpaqueGroupBox(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QSize size;
        qreal ratio = 0;
        QString title;
        int state = 0; // QStyle::State
        qint64 palette = 0;
        QString font;
        const QStyle* style = nullptr;
        QRgb background = 0;
        bool operator==(const Look&) const = default;
    };
    Look m_look; // what m_picture shows
    QPixmap m_picture;
};
