#!/usr/bin/python3
"""The command line's workbook and detail, end to end, read back with openpyxl.

    check_cli.py [--libreoffice] CLI...

CLI is the command that starts donation-tally-cli (on Windows builds, Wine's runner and the .exe).
Runs it on a CP949 log and standard input, once for a CSV report with --detail and once for a
workbook, and checks that the workbook's table is the report's with typed cells, its totals row,
its detail the detail file's and equal to the table, and that a failed save keeps the old
workbook. With --libreoffice, opens the workbook in LibreOffice headless instead, and exits 77
(skipped) where LibreOffice is not installed.
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

MONDAY = ("[미나] 'Rose 1,200개' 기증 했습니다\r\n"
          "'Gold Star 3개' 기증 했습니다\r\n"
          "[=SUM(A1)] 'Rose 5개' 기증 했습니다\r\n"
          "[하나] 'rose 0x10개' 기증 했습니다\r\n"
          "[준호] 'Rose 5개' 기증 했습니다\r\n"
          "'Rose -5개' 기증 했습니다\r\n")
# Standard input: UTF-8, CR alone ending lines; the current name goes on from the first log.
STDIN = "\ufeff'Gold Star 2개' 기증 했습니다\r[MINA] 'Potion 7개' 기증 했습니다\r"


def run(cli, arguments, folder, stdin=b""):
    return subprocess.run(cli + arguments, cwd=folder, input=stdin, capture_output=True)


def rows(sheet):
    return [list(row) for row in sheet.iter_rows(values_only=True)]


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)


def workbook_run(cli, folder):
    with open(os.path.join(folder, "월.txt"), "wb") as log:
        log.write(MONDAY.encode("cp949"))
    stdin = STDIN.encode("utf-8")
    os.makedirs(os.path.join(folder, "보고서"))
    result = run(cli, ["월.txt", "-", "-q", "--codepage", "949", "-o", "report.csv", "--detail", "detail.csv"],
                 folder, stdin)
    check(result.returncode == 0, "the CSV run: %r" % (result,))
    # A Hangul folder and name, and the extension in capitals.
    result = run(cli, ["월.txt", "-", "-q", "--codepage", "949", "-o", os.path.join("보고서", "주간.XLSX")],
                 folder, stdin)
    check(result.returncode == 0, "the workbook run: %r" % (result,))
    return os.path.join(folder, "보고서", "주간.XLSX")


def check_workbook(folder, path):
    def read_csv(name):
        with open(os.path.join(folder, name), "rb") as file:
            data = file.read()
        check(b"\r\n" in data and b"\n" not in data.replace(b"\r\n", b""), name + " ends its lines in CR LF")
        return list(csv.reader(io.StringIO(data.decode("cp949"), newline="")))

    report = [[field for field in row[:-1]] for row in read_csv("report.csv")]  # every field ends with ","
    detail = read_csv("detail.csv")
    workbook = openpyxl.load_workbook(path)
    check(workbook.sheetnames[:2] == ["합계", "상세"], "sheets: %s" % workbook.sheetnames)
    check(workbook.active.title == "합계", "the active sheet")
    totals = workbook["합계"]
    check(totals.freeze_panes == "A2", "the frozen header")
    table = rows(totals)
    check(all(cell.font.b for cell in totals[1]), "a bold header")
    # The same table, names as they are (no "'", no quotes), amounts as numbers.
    expected = [report[0]] + [[row[0].lstrip("'")] + [int(v) for v in row[1:]] for row in report[1:]]
    check(table[:-1] == expected, "the table %s, the report %s" % (table[:-1], expected))
    check(table[-1] == ["합계"] + [sum(row[c] for row in table[1:-1]) for c in range(1, len(table[0]))],
          "the totals row %s" % table[-1])
    check(all(isinstance(v, int) for row in table[1:] for v in row[1:]), "numbers are numbers")
    check(totals.cell(2, 2).number_format == "#,##0", "the number format")
    check(totals.auto_filter.ref == "A1:%s%d" % (chr(ord("A") + len(table[0]) - 1), len(table) - 1),
          "the autofilter " + str(totals.auto_filter.ref))
    # The detail: the detail file's rows, typed, the names as the report spells them.
    listed = rows(workbook["상세"])
    check(listed[0] == detail[0] == ["로그", "줄", "이름", "품목", "수량"], "the detail's header")
    check(listed[1:] == [[row[0], int(row[1]), row[2].lstrip("'") or None, row[3], int(row[4])] for row in detail[1:]],
          "the detail %s, the file %s" % (listed, detail))
    check([row[:2] for row in listed[1:]] == [["월.txt", 1], ["월.txt", 2], ["월.txt", 3], ["월.txt", 4],
                                              ["월.txt", 5], ["월.txt", 6], ["-", 1], ["-", 2]],
          "logs and lines %s" % listed)
    check(detail[3][2] == "'=SUM(A1)", "the detail file's guard: %s" % detail[3])
    import read_workbook
    check(read_workbook.detail_matches(workbook) == [], "the detail sums to the table")
    check(workbook.properties.title, "a title")


def check_failed_save(cli, folder, path):
    with open(path, "rb") as file:
        old = file.read()
    with open(os.path.join(folder, "bad.txt"), "wb") as log:
        log.write("[미나] 'Rose 1.5개' 기증 했습니다\r\n".encode("cp949"))
    result = run(cli, ["bad.txt", "-q", "-o", path], folder)
    check(result.returncode == 1, "a bad amount fails")
    result = run(cli, ["월.txt", "-q", "-o", os.path.join("보고서", "없는 폴더", "x.xlsx")], folder)
    check(result.returncode == 1 and b"Cannot create file" in result.stderr, "a missing folder: %r" % (result,))
    result = run(cli, ["월.txt", "-q", "-o", "월.txt", "--detail", "d.csv"], folder)
    check(result.returncode == 1 and "its own log".encode() in result.stderr, "the log itself")
    result = run(cli, ["월.txt", "-q", "-o", "r.xlsx", "--detail", "월.txt"], folder)
    check(result.returncode == 1 and "its own log".encode() in result.stderr, "the log itself as the detail")
    with open(path, "rb") as file:
        check(file.read() == old, "the old workbook stays")
    check(os.listdir(os.path.dirname(path)) == [os.path.basename(path)],
          "nothing left beside it: %s" % os.listdir(os.path.dirname(path)))


def check_libreoffice(folder, path):
    office = shutil.which("soffice") or shutil.which("libreoffice")
    if office is None:
        print("LibreOffice is not installed: skipped")
        sys.exit(77)
    profile = "file://" + os.path.join(folder, "office-profile")
    result = subprocess.run([office, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                             "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", folder, path],
                            capture_output=True, timeout=600)
    converted = os.path.join(folder, "주간.csv")
    check(result.returncode == 0 and os.path.exists(converted), "LibreOffice opens it: %r" % (result,))
    with open(converted, encoding="utf-8") as file:
        lines = file.read().splitlines()
    # As shown: the numbers with their thousands' commas.
    check(lines[0] == "NICK,Rose,Gold Star,Potion,SUM" and lines[1].startswith('미나,"1,200",3,'),
          "what LibreOffice reads: %s" % lines[:2])


def main():
    arguments = sys.argv[1:]
    libreoffice = arguments[:1] == ["--libreoffice"]
    cli = arguments[1:] if libreoffice else arguments
    with tempfile.TemporaryDirectory() as folder:
        path = workbook_run(cli, folder)
        if libreoffice:
            check_libreoffice(folder, path)
        else:
            check_workbook(folder, path)
            check_failed_save(cli, folder, path)
    print("passed")


if __name__ == "__main__":
    main()
