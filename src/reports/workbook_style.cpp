/*
 * Packs a cell's formatting into one 64-bit number and unpacks it again. Each property has a "set"
 * bit with its value bits above it, so "not set" differs from "set to off": getters return nullopt
 * for the first and a value for the second. Setters and getters share the layout in kFields, and
 * overlaidWith() combines two styles with masks alone.
 */
#include "reports/workbook_style.h"

namespace reports {

quint32 rgbFromSpreadsheetColor(quint32 color)
{
    // Swaps the outer bytes: 255, pure red with red lowest, becomes 0xFF0000.
    const quint32 red = color & 0xFF;
    const quint32 green = (color >> 8) & 0xFF;
    const quint32 blue = (color >> 16) & 0xFF;
    return (red << 16) | (green << 8) | blue;
}

namespace {

// Each property is a bit field: a "set" bit followed by the value bits.
struct FieldLayout {
    int shift;
    int valueBits;
};

enum StyleField { Bold, Wrap, HAlignField, VAlignField, Border, Color, FieldCount };

// Entries must follow the order of StyleField, which indexes them. A field takes valueBits + 1
// bits from its shift, and fields must not overlap: horizontal alignment fills bits 4 to 6, so the
// vertical one starts at 7.
constexpr FieldLayout kFields[FieldCount] = {
    {0, 1},  // bold
    {2, 1},  // wrap
    {4, 2},  // horizontal alignment
    {7, 2},  // vertical alignment
    {10, 1}, // borders
    {12, 24} // font colour
};

constexpr quint64 fieldMask(int field)
{
    // For horizontal alignment this is three ones shifted by 4, or 0x70.
    return ((quint64(1) << (kFields[field].valueBits + 1)) - 1) << kFields[field].shift;
}

constexpr quint64 setBit(int field)
{
    return quint64(1) << kFields[field].shift;
}

} // namespace

quint64 Style::get(int field) const
{
    return (m_bits >> (kFields[field].shift + 1)) & ((quint64(1) << kFields[field].valueBits) - 1);
}

void Style::set(int field, quint64 value)
{
    // The old value must be cleared first: OR-ing Center (2) onto Left (1) would give 3, which is
    // Right. The value has to fit the field's valueBits, or it would spill into the next field.
    m_bits &= ~fieldMask(field);
    m_bits |= setBit(field) | (value << (kFields[field].shift + 1));
}

std::optional<bool> Style::bold() const
{
    return (m_bits & setBit(Bold)) ? std::optional<bool>(get(Bold) != 0) : std::nullopt;
}

std::optional<quint32> Style::fontColor() const
{
    return (m_bits & setBit(Color)) ? std::optional<quint32>(quint32(get(Color))) : std::nullopt;
}

std::optional<bool> Style::wrapText() const
{
    return (m_bits & setBit(Wrap)) ? std::optional<bool>(get(Wrap) != 0) : std::nullopt;
}

std::optional<HAlign> Style::horizontalAlignment() const
{
    return (m_bits & setBit(HAlignField)) ? std::optional<HAlign>(HAlign(get(HAlignField))) : std::nullopt;
}

std::optional<VAlign> Style::verticalAlignment() const
{
    return (m_bits & setBit(VAlignField)) ? std::optional<VAlign>(VAlign(get(VAlignField))) : std::nullopt;
}

std::optional<LineStyle> Style::borders() const
{
    return (m_bits & setBit(Border)) ? std::optional<LineStyle>(LineStyle(get(Border))) : std::nullopt;
}

Style &Style::setBold(bool on)
{
    set(Bold, on ? 1 : 0);
    return *this;
}

Style &Style::setFontColor(quint32 rgb)
{
    set(Color, rgb & 0xFFFFFF);
    return *this;
}

Style &Style::setWrapText(bool on)
{
    set(Wrap, on ? 1 : 0);
    return *this;
}

Style &Style::setHorizontalAlignment(HAlign align)
{
    set(HAlignField, quint64(align));
    return *this;
}

Style &Style::setVerticalAlignment(VAlign align)
{
    set(VAlignField, quint64(align));
    return *this;
}

Style &Style::setBorders(LineStyle line)
{
    set(Border, quint64(line));
    return *this;
}

quint64 Style::setMask() const
{
    quint64 mask = 0;
    for (int f = 0; f < FieldCount; ++f)
        if (m_bits & setBit(f))
            mask |= fieldMask(f);
    return mask;
}

Style Style::overlaidWith(Style over) const
{
    if (over.m_bits == 0)
        return *this;
    // Bold off still counts as set: bits 3 (bold on) overlaid with bits 1 (bold off) lose mask 3
    // and become 1.
    return Style::fromBits((m_bits & ~over.setMask()) | over.m_bits);
}

} // namespace reports
