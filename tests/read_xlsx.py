#!/usr/bin/python3
"""Reads an .xlsx file with openpyxl and prints what a person would see of
its first sheet as JSON: values, merged ranges, fonts, alignment, borders,
wrapping, row heights, column widths, the formats of whole rows and
columns, and how the sheet is printed. Used by test_workbooks to check the files the program writes.

Before that it reads the file's XML parts as they are: a number written with
a decimal comma (a width, height or margin attribute, a number cell) makes
it fail, whatever openpyxl would make of it."""

import json
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils import get_column_letter


def font_of(styled):
    font = styled.font
    color = None
    if font is not None and font.color is not None and font.color.type == "rgb":
        color = font.color.rgb
    return bool(font is not None and font.b), color


def edges_of(styled):
    border = styled.border
    edges = ""
    for letter, side in (("L", border.left), ("R", border.right), ("T", border.top), ("B", border.bottom)):
        if side is not None and side.style:
            edges += letter if side.style == "thin" else "?"
    return edges


def style_of(styled):
    bold, color = font_of(styled)
    alignment = styled.alignment
    return {
        "bold": bold,
        "color": color,
        "wrap": bool(alignment.wrap_text),
        "h": alignment.horizontal,
        "v": alignment.vertical,
        "border": edges_of(styled),
    }


def print_setup_of(sheet):
    setup = sheet.page_setup
    properties = sheet.sheet_properties.pageSetUpPr
    footer = sheet.oddFooter
    return {
        "paper": int(setup.paperSize) if setup.paperSize is not None else None,
        "fit_to_page": bool(properties is not None and properties.fitToPage),
        # A page count left out of the file is 1, the file format's default.
        "fit_width": int(setup.fitToWidth) if setup.fitToWidth is not None else 1,
        "fit_height": int(setup.fitToHeight) if setup.fitToHeight is not None else 1,
        "title_rows": sheet.print_title_rows,
        "footer": {part: getattr(footer, part).text for part in ("left", "center", "right")},
    }


NUMBER_WITH_COMMA = re.compile(r'\s([A-Za-z:]+)="(-?[0-9]*,[0-9]+)"')
NUMBER_CELL = re.compile(r'<c\b([^>]*)>(?:<f>[^<]*</f>)?<v>([^<]*)</v>')


def numbers_with_commas(path):
    """Every numeric attribute or number cell written with a decimal comma."""
    found = []
    with zipfile.ZipFile(path) as book:
        for name in book.namelist():
            if not name.endswith(".xml"):
                continue
            xml = book.read(name).decode("utf-8")
            for attribute, value in NUMBER_WITH_COMMA.findall(xml):
                found.append(f"{name}: {attribute}=\"{value}\"")
            for attributes, value in NUMBER_CELL.findall(xml):
                is_number = ' t="' not in attributes or ' t="n"' in attributes
                if is_number and "," in value:
                    found.append(f"{name}: number cell <v>{value}</v>")
    return found


def main():
    commas = numbers_with_commas(sys.argv[1])
    if commas:
        sys.exit("numbers written with a decimal comma:\n" + "\n".join(commas))
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    cells = {}
    for row in sheet.iter_rows():
        for cell in row:
            entry = style_of(cell)
            value = getattr(cell, "value", None)
            entry["value"] = value if value is None or isinstance(value, (int, float, str)) else str(value)
            entry["type"] = type(value).__name__
            entry["style_only"] = value is None and not cell.has_style
            cells[cell.coordinate] = entry
    rows = {}
    for index, dim in sheet.row_dimensions.items():
        entry = style_of(dim) if dim.customFormat else {}
        entry["height"] = dim.height
        entry["hidden"] = bool(dim.hidden)
        entry["custom_format"] = bool(dim.customFormat)
        rows[str(index)] = entry
    columns = {}
    for letter, dim in sheet.column_dimensions.items():
        # openpyxl groups equal neighbours; spread them out again.
        for number in range(dim.min or 0, (dim.max or 0) + 1):
            if number < 1:
                continue
            entry = style_of(dim)
            entry["width"] = dim.width
            entry["hidden"] = bool(dim.hidden)
            columns[get_column_letter(number)] = entry
    print(json.dumps({
        "sheets": book.sheetnames,
        "title": sheet.title,
        "max_row": sheet.max_row,
        "max_column": sheet.max_column,
        "cells": cells,
        "merges": sorted(str(r) for r in sheet.merged_cells.ranges),
        "rows": rows,
        "columns": columns,
        "print": print_setup_of(sheet),
    }, ensure_ascii=False))


if __name__ == "__main__":
    main()
