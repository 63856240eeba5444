#pragma once
// soundList's row drawing: the background (plain, or a piece of the wallpaper with "/W"),
// the MIDI symbol on MIDI rows, the row's text in the colour of its kind and state, and
// the dotted focus frame.

#include <QImage>
#include <QPixmap>
#include <QStyledItemDelegate>

// Draws every row of soundList (uniform rows of kRowHeight). A row's entry is the
// SoundEntry* kept as quintptr in the item's Qt::UserRole (see fillSoundList); rows
// with empty text are never looked up. UI thread only; keeps no state between rows.
class SoundListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 13;
    static constexpr int kFontPixelSize = 11;
    static constexpr QRgb kTeal = qRgb(0, 128, 128); // text of ordinary rows
    static constexpr QRgb kOlive = qRgb(128, 128, 0); // MIDI rows without the focus
    static constexpr QRgb kMaskColour = qRgb(255, 0, 0); // transparent in the MIDI symbol

    explicit SoundListDelegate(QObject* parent = nullptr);

    // "/W": rows show wallBitmap, selected rows wallSelectedBitmap, instead of a plain fill.
    // A null bitmap falls back to the plain fill.
    void setUseWallpaper(bool useWallpaper);
    void setWallpapers(const QImage& wallBitmap, const QImage& wallSelectedBitmap);
    // The 21 x 13 MIDI symbol with its mask applied (maskedFileIcon).
    void setFileIcon(const QPixmap& midiIcon);

    // The "MIDIIcon" picture with its pure red pixels made transparent.
    static QPixmap maskedFileIcon(const QImage& midiIcon);

    // One row: option.rect is the row's rectangle, option.state carries State_Selected and,
    // for the current row of a list with keyboard focus, State_HasFocus.
    void drawRow(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void drawWallpaper(QPainter* painter, const QImage& bitmap, int row, const QRect& rect) const;
    static void drawFocusRect(QPainter* painter, const QRect& rect);
    // The MIDI symbol for the screen's scale, made once per scale.
    const QPixmap& fileIconAt(qreal devicePixelRatio) const;

    bool m_useWallpaper = false;
    QImage m_wallBitmap; // 160 x 160, ordinary rows
    QImage m_wallSelBitmap; // 160 x 160, selected rows
    QPixmap m_fileIcon; // the MIDI symbol, masked
    mutable QPixmap m_shownFileIcon; // m_fileIcon at the scale last painted at
};
