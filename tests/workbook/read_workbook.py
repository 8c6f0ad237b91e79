#!/usr/bin/python3
"""Reads a workbook report back with openpyxl, a reader of its own, and prints what it holds.

    read_workbook.py FILE

prints, per sheet in order, a line "== NAME" with its state, whether it is active, its frozen
cell and autofilter, then one line per row: each cell as n:NUMBER (a number formatted #,##0),
i:NUMBER (a number without that format), s:'TEXT' (text; long text as its length and ends),
b:'TEXT' (bold text) or - (empty). Then the workbook's title and comments, and, for "합계",
whether the detail summed by name and item equals its table and its totals row its columns.
"""
import sys
from collections import defaultdict

import openpyxl


def cell_text(cell):
    value = cell.value
    if value is None:
        return "-"
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        number = int(value) if float(value).is_integer() else value
        return ("n:" if cell.number_format == "#,##0" else "i:") + str(number)
    text = str(value)
    if len(text) > 40:
        text = "%s...%s (%d)" % (text[:5], text[-5:], len(text))
    return ("b:" if cell.font is not None and cell.font.b else "s:") + repr(text)


def sheet_rows(sheet):
    return [list(row) for row in sheet.iter_rows(values_only=True)]


def detail_matches(workbook):
    """Compares the detail sheets, summed by name and item, with the table of "합계"."""
    table = sheet_rows(workbook["합계"])
    header, rows, totals = table[0], table[1:-1], table[-1]
    summed = defaultdict(int)
    for sheet in workbook.worksheets:
        if sheet.title == "상세" or sheet.title.startswith("상세 "):
            for log, line, name, item, amount in sheet_rows(sheet)[1:]:
                summed[(name or "", item)] += int(amount)
    problems = []
    for row in rows:
        for column, item in enumerate(header[1:-1], start=1):
            if int(row[column]) != summed.get((row[0] or "", item), 0):
                problems.append("%s/%s: table %s, detail %s" % (row[0], item, row[column], summed.get((row[0], item))))
        if int(row[-1]) != sum(int(v) for v in row[1:-1]):
            problems.append("%s: SUM %s" % (row[0], row[-1]))
    for column in range(1, len(header)):
        if int(totals[column]) != sum(int(row[column]) for row in rows):
            problems.append("totals of %s: %s" % (header[column], totals[column]))
    return problems


def main():
    workbook = openpyxl.load_workbook(sys.argv[1])
    active = workbook.worksheets.index(workbook.active)
    for index, sheet in enumerate(workbook.worksheets):
        print("== %s %s%s frozen=%s filter=%s" % (sheet.title, sheet.sheet_state,
              " active" if index == active else "", sheet.freeze_panes, sheet.auto_filter.ref))
        for row in sheet.iter_rows():
            print(" ".join(cell_text(cell) for cell in row))
    print("title=%s comments=%s" % (workbook.properties.title, workbook.properties.description))
    if "합계" in workbook.sheetnames and not any("s:" in cell_text(c) for r in workbook["합계"].iter_rows(min_row=2, min_col=2) for c in r):
        problems = detail_matches(workbook)
        print("detail equals the table" if not problems else "detail differs: " + "; ".join(problems))


if __name__ == "__main__":
    main()
