#!/usr/bin/env python3
"""The crawl a user would otherwise script: the same pages, the same patterns, standard library only.

Reads the genre index, walks every genre's listing pages, reads each shop's information page,
keeps the shops in SQLite and writes the same 13 CSV columns in cp932. No pauses: it is the peer
that bench/run times against vantrel-cli --pause-ms 0.
"""
import csv
import re
import sqlite3
import sys
import unicodedata
import urllib.request

START = "<!-- ジャンル一覧 " + "=" * 79 + "-->"
END = "<!-- /ジャンル一覧 " + "=" * 78 + "-->"
# EUC-JP decoders give some characters JIS code points; Windows users expect the CP932 ones.
JIS_TO_WINDOWS = str.maketrans({0x00A2: 0xFFE0, 0x00A3: 0xFFE1, 0x00AC: 0xFFE2, 0x2014: 0x2015, 0x2016: 0x2225,
                                0x203E: 0xFFE3, 0x2212: 0xFF0D, 0x301C: 0xFF5E})
RETRY_TEXT = "ご指定の検索条件に該当するショップはありませんでした。"


def fetch(url, retry_text=""):
    for _ in range(10):
        req = urllib.request.Request(url, headers={"Accept": "text/html, */*"})
        with urllib.request.urlopen(req) as resp:
            page = resp.read().decode("euc_jp", errors="replace").translate(JIS_TO_WINDOWS)
        if not retry_text or retry_text not in page:
            return page
    raise RuntimeError("ページの取得に失敗しました。\n" + url)


def cut(text, start, end):
    i = text.find(start)
    if i < 0:
        return ""
    rest = text[i + len(start):]
    j = rest.find(end)
    return rest[:j] if j >= 0 else ""


def genres(page):
    block = cut(cut(page, START, END), "<noscript>", "</noscript>")
    items = re.findall(r'<dt><span class="shpTpGnrCategory">(<a href="[^"]+">[^<]+</a>)</span>', block)
    return [re.search(r'<a href="([^"]+)">([^<]+)</a>', a).groups()[::-1] for a in items]


def listed_shops(page, root, image_root):
    row = re.compile('<td><font size=-1>(<img src="' + image_root +
                     'com/img/icon/cir_soy.gif" alt="ショップオブザイヤー" width=14 height=14 hspace=2 '
                     'align="absmiddle">)?<a href="(' + root + '[^"]+/)" target="_top"><b>([^<]+)</b></a></font>')
    shops = []
    for piece in page.split("<tr bgColor=#feefd5>")[1:]:
        end = piece.find("</tbody></table></td></tr>")
        if end < 0:
            break
        m = row.search(piece[:end])
        if m and m.group(2) and m.group(3):
            shops.append((m.group(3), m.group(2)))
    return shops


def info_fields(page):
    f = [""] * 9
    block = cut(cut(page, "<b>", "</table>"), "<p>", "</td>")

    def advance(found):
        nonlocal block
        i = block.find(found)
        block = block[i + len(found):] if i >= 0 else block[len(found) - 1:]

    def grab(pattern, text):
        m = re.search(pattern, text)
        return (m.group(1) or "") if m else ""

    ctrl = "".join(chr(c) for c in range(0x21))
    f[0] = grab(r"<dt>([^\n]*)\n", page)
    if not f[0]:
        return f
    advance(f[0])
    line = grab(r"<dd>〒([^\n]*)\n", block)
    if line:
        advance(line)
        post = grab(r"(\d\d\d-?\d\d\d\d)", unicodedata.normalize("NFKC", line))
        if post:
            f[1], f[2] = post, line[len(post):].strip(" \u3000")
    tel = grab(r"<dd>TEL:([^\n]*)\n", page)
    if tel:
        advance(tel)
        i = tel.find("FAX:")
        f[3], f[4] = (tel.strip(ctrl), "") if i < 0 else (tel[:i].strip(ctrl), tel[i + 4:].strip(ctrl))
    for index, label in ((5, "店舗運営責任者"), (6, "店舗セキュリティ責任者")):
        value = grab("<dd>" + label + r":([^\n]*)\n", block)
        if value:
            advance(value)
            f[index] = value.strip(ctrl)
    mail = grab(r"<dd>店舗連絡先:.*>(.*)</a>", block)
    if mail:
        advance(mail)
        f[7] = mail.strip(ctrl)
    f[8] = "○" if "特定電子メール" in page else ""
    return f


def main(root, csv_path):
    image_root = root + "image/"
    db = sqlite3.connect(":memory:")
    db.execute("create table shops (id integer primary key, genre, url, name, info)")
    for name, url in genres(fetch(root + "shop/?l-id=top_normal_search02")):
        while url:
            page = fetch(url, RETRY_TEXT)
            shops = listed_shops(page, re.escape(root), re.escape(image_root))
            known = {r[0].lower() for r in db.execute(
                "select url from shops where url in (%s)" % ",".join("?" * len(shops)), [s[1] for s in shops])}
            for shop_name, shop_url in shops:
                if shop_url.lower() not in known:
                    db.execute("insert into shops (genre, url, name) values (?,?,?)", (name, shop_url, shop_name))
            db.commit()
            url = grab_next(page)
    for shop_id, url in db.execute("select id, url from shops order by id").fetchall():
        code = re.search(r"/([^/]+)/$", url)
        info = fetch(root + (code.group(1) if code else "") + "/info.html")
        db.execute("update shops set info=? where id=?", ("\x1f".join(info_fields(info)), shop_id))
        db.commit()
    with open(csv_path, "w", newline="", encoding="cp932", errors="replace") as out:
        writer = csv.writer(out, lineterminator="\r\n")
        writer.writerow(["ジャンル", "店舗名", "URL", "社名", "郵便番号", "住所", "TEL", "FAX", "店舗運営責任者",
                         "店舗セキュリティ責任者", "店舗連絡先", "特定電子メール", "チェックリスト"])
        for genre, url, name, info in db.execute("select genre, url, name, info from shops order by id"):
            code = re.search(r"/([^/]+)/$", url)
            fields = [f.replace("\r\n", "\n").replace("\r", "\n") for f in (info or "\x1f" * 8).split("\x1f")]
            writer.writerow([genre, name, root + (code.group(1) if code else "") + "/info.html"] + fields[:8]
                            + [fields[8], ""])


def grab_next(page):
    m = re.search(r'<a href="([^"]+)"><b>次の\d+件', page)
    return m.group(1) if m else ""


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
