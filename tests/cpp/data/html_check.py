"""Reads HTML files with the standard library's parser and prints, per file,
one JSON object: whether the tags balance (and why not), the element names,
the text, the ids (and those given twice) and the link targets.

Used by the C++ tests as an independent reading of what the HTML views write.
"""
import json
import sys
from html.parser import HTMLParser

VOID = {"meta", "br", "hr", "img", "input", "link"}


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.errors = []
        self.tags = set()
        self.text = []
        self.ids = []
        self.hrefs = []

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        for name, value in attrs:
            if name == "id":
                self.ids.append(value)
            if name == "href":
                self.hrefs.append(value)
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.errors.append("self-closing " + tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack:
            self.errors.append("close without open: " + tag)
        elif self.stack[-1] != tag:
            self.errors.append("close " + tag + " inside " + self.stack[-1])
            if tag in self.stack:
                while self.stack.pop() != tag:
                    pass
        else:
            self.stack.pop()

    def handle_data(self, data):
        self.text.append(data)


def read(path):
    with open(path, encoding="utf-8") as f:
        reader = Reader()
        reader.feed(f.read())
        reader.close()
    errors = reader.errors + ["unclosed " + t for t in reader.stack]
    seen, twice = set(), set()
    for i in reader.ids:
        (twice if i in seen else seen).add(i)
    return {
        "balanced": not errors,
        "errors": errors,
        "tags": sorted(reader.tags),
        "text": "".join(reader.text),
        "ids": reader.ids,
        "duplicate_ids": sorted(twice),
        "hrefs": reader.hrefs,
    }


if __name__ == "__main__":
    print(json.dumps([read(p) for p in sys.argv[1:]]))
