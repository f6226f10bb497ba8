#pragma once

#include <QtGlobal>

#include <optional>

// The formatting of the workbook's cells, rows and columns.
namespace reports {

enum class HAlign : quint8 { General, Left, Center, Right };
enum class VAlign : quint8 { Bottom, Center, Top };
enum class LineStyle : quint8 { None, Continuous };

// Spreadsheet colour values keep red in the lowest byte and blue in the
// highest: 16711680 (0xFF0000) is pure blue. Returns 0xRRGGBB.
quint32 rgbFromSpreadsheetColor(quint32 color);

// The formatting set on a cell, a row or a column: only the properties that
// were set, each of them optional. Packed into one number, so styles are
// cheap to copy, compare and use as keys.
class Style {
public:
    std::optional<bool> bold() const;
    std::optional<quint32> fontColor() const; // 0xRRGGBB
    std::optional<bool> wrapText() const;
    std::optional<HAlign> horizontalAlignment() const;
    std::optional<VAlign> verticalAlignment() const;
    // The line on every edge of the cell.
    std::optional<LineStyle> borders() const;

    Style &setBold(bool on);
    Style &setFontColor(quint32 rgb);
    Style &setWrapText(bool on);
    Style &setHorizontalAlignment(HAlign align);
    Style &setVerticalAlignment(VAlign align);
    Style &setBorders(LineStyle line);

    bool isEmpty() const { return m_bits == 0; }
    // This style with every property that `over` sets taken from `over`.
    Style overlaidWith(Style over) const;
    quint64 key() const { return m_bits; }
    // The style whose key() this is.
    static Style fromBits(quint64 bits)
    {
        Style s;
        s.m_bits = bits;
        return s;
    }
    // The bits of key() that hold the properties this style sets.
    quint64 setMask() const;
    bool operator==(const Style &other) const = default;

private:
    quint64 get(int field) const;
    void set(int field, quint64 value);
    quint64 m_bits = 0;
};

} // namespace reports
