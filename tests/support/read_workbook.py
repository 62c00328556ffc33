"""Reads the first sheet of an .xlsx file with the standard library only (zipfile and
xml.etree), sharing no code with the writer, and prints what the tests compare as JSON:

  sheets   the sheet names in workbook order
  rows     every row of the first sheet, 1 to the last, as a list of cell texts ("" where
           the row has no cell); texts unescaped the way Excel reads them (_xHHHH_)
  types    the distinct cell types ("t" attribute; "n", a number, when absent)
  bold     for each row, whether every cell it has is bold
  frozen   the frozen pane's ySplit and top-left cell, or null
  filter   the autofilter range, or null
  widths   the width of each column from 1 to the last one given (null where none is)
  nottext  the cells whose number format is not Text ("@"), by reference
  wrapped  the cells that wrap their text, by reference
  textcols whether every column given has the Text number format
"""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"


def unescape(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def column_index(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    index = 0
    for letter in letters:
        index = index * 26 + ord(letter) - ord("A") + 1
    return index - 1


def main(path):
    package = zipfile.ZipFile(path)
    workbook = ET.fromstring(package.read("xl/workbook.xml"))
    sheets = workbook.findall(f"{M}sheets/{M}sheet")
    relations = ET.fromstring(package.read("xl/_rels/workbook.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in relations}
    sheet = ET.fromstring(package.read("xl/" + targets[sheets[0].get(f"{R}id")]))

    shared = []
    if "xl/sharedStrings.xml" in package.namelist():
        for item in ET.fromstring(package.read("xl/sharedStrings.xml")).findall(f"{M}si"):
            shared.append("".join(t.text or "" for t in item.iter(f"{M}t")))
    styles = ET.fromstring(package.read("xl/styles.xml"))
    fonts = styles.findall(f"{M}fonts/{M}font")
    formats = styles.findall(f"{M}cellXfs/{M}xf")

    custom = {f.get("numFmtId"): f.get("formatCode")
              for f in styles.findall(f"{M}numFmts/{M}numFmt")}

    def is_text(style):
        number_format = formats[int(style)].get("numFmtId", "0")
        return number_format == "49" or custom.get(number_format) == "@"

    def wraps(style):
        alignment = formats[int(style)].find(f"{M}alignment")
        return alignment is not None and alignment.get("wrapText") in ("1", "true")

    def is_bold(style):
        font = fonts[int(formats[int(style)].get("fontId", "0"))]
        return font.find(f"{M}b") is not None

    rows, bold, types, not_text, wrapped = {}, {}, set(), [], []
    for row in sheet.findall(f"{M}sheetData/{M}row"):
        number = int(row.get("r"))
        cells = {}
        bold[number] = True
        for cell in row.findall(f"{M}c"):
            kind = cell.get("t", "n")
            types.add(kind)
            if kind == "inlineStr":
                text = "".join(t.text or "" for t in cell.iter(f"{M}t"))
            elif kind == "s":
                text = shared[int(cell.findtext(f"{M}v"))]
            else:
                text = cell.findtext(f"{M}v") or ""
            cells[column_index(cell.get("r"))] = unescape(text)
            bold[number] = bold[number] and is_bold(cell.get("s", "0"))
            if not is_text(cell.get("s", "0")):
                not_text.append(cell.get("r"))
            if wraps(cell.get("s", "0")):
                wrapped.append(cell.get("r"))
        rows[number] = cells

    last_row = max(rows, default=0)
    width = max((max(cells) + 1 for cells in rows.values() if cells), default=0)
    table = [[rows.get(r, {}).get(c, "") for c in range(width)] for r in range(1, last_row + 1)]

    pane = sheet.find(f"{M}sheetViews/{M}sheetView/{M}pane")
    frozen = None
    if pane is not None and pane.get("state") == "frozen":
        frozen = [pane.get("ySplit"), pane.get("topLeftCell")]
    auto_filter = sheet.find(f"{M}autoFilter")
    widths = {}
    columns = sheet.findall(f"{M}cols/{M}col")
    for col in columns:
        for c in range(int(col.get("min")), int(col.get("max")) + 1):
            widths[c] = float(col.get("width"))
    print(json.dumps({
        "sheets": [s.get("name") for s in sheets],
        "rows": table,
        "types": sorted(types),
        "bold": [bold.get(r, False) for r in range(1, last_row + 1)],
        "frozen": frozen,
        "filter": auto_filter.get("ref") if auto_filter is not None else None,
        "widths": [widths.get(c) for c in range(1, max(widths, default=0) + 1)],
        "nottext": not_text,
        "wrapped": wrapped,
        "textcols": bool(columns) and all(is_text(c.get("style", "0")) for c in columns),
    }))


main(sys.argv[1])
