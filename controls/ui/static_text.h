#pragma once
// TMyStaticText: a panel that draws a list of lines, each wrapped at blanks
// to the panel's width, one row per piece at multiples of the font height.
// User-interface thread only.

#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tvx {

// The next piece of `rest` for a row `width` pixels wide, as `measure` gives
// text widths; `rest` loses the piece. Nothing when nothing is left. A rest
// narrower than the width is the piece; otherwise the piece is cut, walking
// from the last character to the first, at every blank while it is still
// at least as wide as the width, and ends with that blank. A word wider than
// the row stays whole, and a line without blanks is one piece.
std::optional<QString> NextWrappedPiece(QString& rest, int width,
                                        const std::function<int(const QString&)>& measure);

class TMyStaticText : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QStringList LCaption READ LCaption WRITE setLCaption)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    // White, with a lowered outer bevel.
    explicit TMyStaticText(QWidget* parent = nullptr);

    // Drawn centred, as a plain panel draws its caption.
    const QString& Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // Reading asks for a repaint as well (the caller may change the lines).
    QStringList LCaption();
    void setLCaption(const QStringList& lines);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    std::function<void(TMyStaticText& sender)> OnClick;

    // The rows as painted: each piece and its place.
    struct Row {
        QString text;
        QPoint at; // left, top
    };
    QList<Row> rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int rowHeight() const;

    QString m_caption;
    QStringList m_lines;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace tvx
