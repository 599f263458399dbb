"""The code blocks of a Markdown document, as a reader sees them: fenced
blocks (with the fence's language) and indented ones, each with the heading
it stands under."""

import re
from dataclasses import dataclass
from pathlib import Path
from typing import List

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})\s*([^`\s]*)")


@dataclass(frozen=True)
class Block:
    line: int  # of the block's first line of code, from 1
    heading: str  # the nearest heading above it, without its #s
    lang: str  # the fence's language; "" for an indented block
    text: str  # the code, without the fence or the indent, ending in a line end

    @property
    def first_line(self) -> str:
        return self.text.split("\n", 1)[0]


def blocks(path: Path) -> List[Block]:
    lines = path.read_text(encoding="utf-8").split("\n")
    found: List[Block] = []
    heading = ""
    index = 0
    while index < len(lines):
        line = lines[index]
        fence = FENCE.match(line)
        if fence:
            close = re.compile(r"^ {0,3}" + re.escape(fence.group(1)[0]) + "{" + str(len(fence.group(1))) + r",}\s*$")
            end = index + 1
            while end < len(lines) and not close.match(lines[end]):
                end += 1
            found.append(Block(index + 2, heading, fence.group(2), "".join(text + "\n" for text in lines[index + 1:end])))
            index = end + 1
            continue
        if line.startswith("    ") and (index == 0 or not lines[index - 1].strip()):
            end = index
            while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
                end += 1
            while not lines[end - 1].strip():
                end -= 1
            found.append(Block(index + 1, heading, "", "".join(text[4:] + "\n" for text in lines[index:end])))
            index = end
            continue
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
        index += 1
    return found
