#pragma once

#include <QJsonObject>
#include <QString>

namespace Kassatka {

// One print line of fixed width: 32 characters with double width, else 64,
// spaces at first. Writes never pass either end of the line: characters that
// would fall before the first column or after the last are dropped.
class TextLine
{
public:
    enum Aligment : int {
        Left = 0,
        Right = 1,
        Center = 2,
    };

    TextLine(bool doubleWidth = false, bool doubleHeight = false);

    // Copies the text's characters from the column on.
    TextLine &insert(int position, const QString &text);
    // Left from column 0, right ending at the last column, centred at
    // width / 2 - length / 2; an empty text changes nothing. Any alignment
    // other than Right and Center is Left.
    TextLine &insert(const QString &text, Aligment alignment);
    // The number with six significant digits (general format).
    TextLine &insert(double value, Aligment alignment);
    TextLine &insert(int value, Aligment alignment);
    TextLine &font(int number);
    // Every column becomes the character (a Latin-1 byte).
    TextLine &fill(char c);

    QString string() const { return m_text; }
    QJsonObject toJSON() const { return {}; }
    int width() const { return m_width; }
    int fontNumber() const { return m_font; }
    bool doubleWidth() const { return m_doubleWidth; }
    bool doubleHeight() const { return m_doubleHeight; }

private:
    int m_width;
    QString m_text;
    int m_font = 0;
    bool m_doubleWidth;
    bool m_doubleHeight;
};

} // namespace Kassatka
