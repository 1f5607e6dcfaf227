"""Checks the reference's main page, the README as Doxygen renders it, for
markdown that Doxygen read otherwise than a reader of the README would:
markup shown as text (a code span in a heading: "<tt>sphercoef</tt>"), a
backtick left over from a code span that did not close, a `quote' turned
into typographic quotes, a line turned into a quotation (one that began
with ">"), a list item that left its list ("- " at the start of a
paragraph).  Prints each finding with its text; status 1 if there is any.

    check_main_page.py HTML_DIR/index.html
"""
import html.parser
import re
import sys

HEADINGS = {"h1", "h2", "h3", "h4", "h5", "h6"}
# Elements that hold code spans: their text is shown as it is, but holds no
# markup.
CODE = {"code", "tt"}
# Elements without an end tag.
VOID = {"br", "img", "hr", "input", "meta", "link", "area", "col", "wbr"}
# HTML of the kind Doxygen writes, shown as text.
MARKUP = re.compile(r"</?(tt|code|b|em|strong|blockquote|p|pre|ul|ol|li|br|a|h[1-6])\b[^>]*>")


class MainPage(html.parser.HTMLParser):
    """Collects the findings of one page, within its contents."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []  # (tag, class) of the open elements
        self.findings = []
        self.paragraph_start = False  # the next text begins a paragraph

    def inside(self, test):
        return any(test(tag, cls) for tag, cls in self.open)

    def handle_starttag(self, tag, attrs):
        cls = dict(attrs).get("class") or ""
        if self.inside(lambda t, c: "contents" in c.split()) and tag == "blockquote":
            self.findings.append("a quotation (a line that began with '>')")
        if tag == "p":
            self.paragraph_start = True
        if tag not in VOID:
            self.open.append((tag, cls))

    def handle_startendtag(self, tag, attrs):
        pass

    def handle_endtag(self, tag):
        for depth in range(len(self.open) - 1, -1, -1):
            if self.open[depth][0] == tag:
                del self.open[depth:]
                return

    def handle_data(self, data):
        if not self.inside(lambda t, c: "contents" in c.split()):
            return
        # Code blocks are shown as they are written.
        if self.inside(lambda t, c: t == "pre" or "fragment" in c.split()):
            self.paragraph_start = False
            return
        text = " ".join(data.split())
        if not text:
            return
        if self.inside(lambda t, c: t in HEADINGS) and ("<" in text or "`" in text):
            self.findings.append(f"markup in a heading: {text!r}")
        elif MARKUP.search(text):
            self.findings.append(f"markup shown as text: {text!r}")
        if not self.inside(lambda t, c: t in CODE):
            if "`" in text:
                self.findings.append(f"a backtick outside code: {text!r}")
            if "\u2018" in text or "\u2019" in text:
                self.findings.append(f"a `quote' turned into typographic quotes: {text!r}")
            if self.paragraph_start and re.match(r"[-*+] ", text):
                self.findings.append(f"a list item outside its list: {text!r}")
        self.paragraph_start = False


def main(path):
    page = MainPage()
    with open(path, encoding="utf-8") as html_file:
        page.feed(html_file.read())
    for finding in page.findings:
        print(f"{path}: {finding}")
    return 1 if page.findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
