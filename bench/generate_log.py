#!/usr/bin/env python3
"""Generates a realistic donation log for benchmarks: Hangul names and items, most lines bracketed
chat, about one line in ten a donation, CR LF line ends.

--style bench (the default) gives lines of about 34 bytes in CP949 (44 in UTF-8) with a time stamp;
--style chat gives short lines as a busy chat has them (about 25 bytes in CP949, no time stamp, many without a name), where
the cost per line rather than per byte decides the speed;
--style syllables gives lines like the chat's whose names, items and chat draw their Hangul from all
11,172 syllables. Most of those are outside KS X 1001, so in CP949 their second bytes fall among the
ASCII letters, where a byte that looks like a letter or a bracket's neighbour is half a character."""

import argparse
import random

SURNAMES = "김이박최정강조윤장임한오서신권황안송류홍"
GIVEN = "민서준지현우수아예도하윤은채시연건유진영재호성"
ITEMS = ["장미", "황금별", "하트", "왕관", "케이크", "불꽃놀이", "사탕", "다이아몬드", "곰인형", "꽃다발",
         "Rose", "Gold Star", "Potion", "별사탕", "행운의 편지", "초콜릿", "무지개", "풍선", "반지", "트로피"]
CHAT = ["안녕하세요!", "오늘 던전 가실 분?", "ㅋㅋㅋㅋㅋ", "감사합니다~", "좋은 하루 되세요", "길드 모임은 토요일 9시입니다",
        "누가 힐러 해주실래요?", "방금 보스 잡았어요!!", "ㅎㅎ 고마워요", "잠시 자리 비웁니다", "다녀왔습니다",
        "레벨업 축하드려요", "이번 이벤트 언제까지죠?", "채널 옮길게요", "Good game everyone", "brb"]
PHRASE = "기증 했습니다"


def names(rng, count):
    out = set()
    while len(out) < count:
        out.add(rng.choice(SURNAMES) + "".join(rng.choice(GIVEN) for _ in range(rng.randint(1, 2)))
                + (str(rng.randint(1, 99)) if rng.random() < 0.3 else ""))
    return sorted(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("output")
    parser.add_argument("--size-mb", type=float, default=100)
    parser.add_argument("--encoding", choices=["cp949", "utf-8-sig", "utf-16-le", "utf-16-be"], default="cp949")
    parser.add_argument("--names", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--style", choices=["bench", "chat", "syllables"], default="bench")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    if args.style == "syllables":
        lines = syllable_lines(rng, args.names)
    else:
        people = names(rng, args.names)
        lines = chat_lines(rng, people) if args.style == "chat" else bench_lines(rng, people)
    chunk = "\r\n".join(lines) + "\r\n"
    bom, codec = {"cp949": (b"", "cp949"), "utf-8-sig": (b"\xef\xbb\xbf", "utf-8"),
                  "utf-16-le": (b"\xff\xfe", "utf-16-le"), "utf-16-be": (b"\xfe\xff", "utf-16-be")}[args.encoding]
    data = chunk.encode(codec)
    # The same text in every encoding: as many copies as the CP949 form needs for the size.
    copies = max(1, round(args.size_mb * 1e6 / len(chunk.encode("cp949"))))
    with open(args.output, "wb") as out:
        out.write(bom)
        for _ in range(copies):
            out.write(data)


SHORT_CHAT = ["ㅋㅋ", "ㅎㅇ", "ㄱㄱ", "ㅇㅇ", "ㄴㄴ", "굿", "안녕", "감사요", "ㅠㅠ", "와", "gg", "lol", "ㅋㅋㅋ 대박", "ㄹㅇ", "오"]


def chat_lines(rng, people, items=ITEMS[:10], chat=None):
    """Short lines: most a bracketed name and a word or two, some without a name (a chat line that
    wraps, a notice), about one in ten a donation."""
    lines = []
    for _ in range(40000):
        name = rng.choice(people)
        roll = rng.random()
        if roll < 0.10:
            amount = rng.choice([1, 5, 10, 30, 100, 500, 1200])
            lines.append(f"[{name}] '{rng.choice(items)} {amount:,}개' {PHRASE}")
        elif roll < 0.72:
            said = rng.choice(chat) if chat else rng.choice(CHAT if rng.random() < 0.9 else SHORT_CHAT)
            lines.append(f"[{name}] {said}")
        elif roll < 0.82:
            lines.append(f"{name}님 입장")
        else:
            lines.append(rng.choice(chat or CHAT))
    return lines


def syllables(rng, low, high):
    """A word of low to high Hangul syllables drawn from all 11,172 (U+AC00 to U+D7A3)."""
    return "".join(chr(0xAC00 + rng.randrange(11172)) for _ in range(rng.randint(low, high)))


def syllable_lines(rng, count):
    """The chat log's shape, with names, items and chat words of any syllable."""
    people = sorted({syllables(rng, 2, 3) + (str(rng.randint(1, 99)) if rng.random() < 0.3 else "")
                     for _ in range(count)})
    items = sorted({syllables(rng, 1, 4) for _ in range(200)}) + ITEMS[10:13]
    chat = [" ".join(syllables(rng, 1, 4) for _ in range(rng.randint(1, 4))) for _ in range(500)] + SHORT_CHAT
    return chat_lines(rng, people, items, chat)


def bench_lines(rng, people):
    lines = []
    for _ in range(20000):
        name = rng.choice(people)
        stamp = f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}"
        roll = rng.random()
        if roll < 0.10:
            amount = rng.choice([1, 5, 10, 30, 100, 500, 1200, 15000])
            lines.append(f"{stamp} [{name}] '{rng.choice(ITEMS)} {amount:,}개' {PHRASE}")
        elif roll < 0.92:
            lines.append(f"{stamp} [{name}] {rng.choice(CHAT)}")
        else:
            lines.append(f"{stamp} * {name}님이 입장하셨습니다.")
    return lines


if __name__ == "__main__":
    main()
