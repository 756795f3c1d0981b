#!/usr/bin/env python3
"""Section 3 manual pages of the C interface, from Doxygen's XML output.

One page per exported function (zoCopyFile.3) and an overview, zudiri.3,
listing the families and their functions. The functions documented in
zudiri.h must be exactly the library's exports (src/frame/exports.txt):
a missing or an extra one fails the run, as does a function without a
brief description.

Usage: xml2man.py --xml DIR --exports FILE --out DIR [--version V]
                  [--changelog FILE] [--date YYYY-MM-DD]
The date on the pages is --date, else SOURCE_DATE_EPOCH, else the date of
the newest entry of the Debian changelog given: the same bytes on every
build.
"""

import argparse
import datetime
import email.utils
import os
import re
import sys
import xml.etree.ElementTree as ET

HEADER = "zudiri.h"
OVERVIEW = "zudiri"
MANUAL = "ZuDiri Library Functions"

# Paragraphs of a function's comment (@par Title) that become sections of
# their own, in this order after ERRORS; other titles stay in DESCRIPTION.
OWN_SECTIONS = {"errors": "ERRORS", "thread safety": "THREAD SAFETY", "windows": "WINDOWS",
                "example": "EXAMPLE"}

# Doxygen's XML spells some characters as empty elements.
SYMBOLS = {"ndash": "\\(en", "mdash": "\\(em", "nonbreakablespace": "\\ ", "copy": "\\(co",
           "trademark": "\\(tm", "registered": "\\(rg", "lsquo": "\\(oq", "rsquo": "\\(cq",
           "ldquo": "\\(lq", "rdquo": "\\(rq", "apos": "'", "quot": "\"", "zwj": "",
           "zwnj": "", "hellip": "...", "times": "\\(mu", "minus": "\\-", "bull": "\\(bu",
           "laquo": "\\(Fo", "raquo": "\\(Fc", "deg": "\\(de", "larr": "\\(<-",
           "rarr": "\\(->", "le": "\\(<=", "ge": "\\(>=", "ne": "\\(!="}


class Failure(Exception):
    pass


def escape(text):
    """Text as roff prints it literally (outside the start of a line)."""
    return text.replace("\\", "\\e").replace("-", "\\-")


def plain(element):
    """An element's text, without markup, whitespace collapsed."""
    if element is None:
        return ""
    return " ".join("".join(element.itertext()).split())


def safe_line(line):
    """A text line that roff cannot take for a request."""
    if line.startswith((".", "'")):
        return "\\&" + line
    return line


class Writer:
    """Turns Doxygen's description markup into man(7) requests."""

    def __init__(self, functions):
        self.functions = functions

    # -- inline text ------------------------------------------------------

    def inline(self, element, font="R"):
        out = [escape(element.text or "")]
        for child in element:
            out.append(self.inline_child(child, font))
            out.append(escape(child.tail or ""))
        return "".join(out)

    def inline_child(self, child, font):
        tag = child.tag
        if tag in ("computeroutput", "bold"):
            return self.font("B", self.inline(child, "B"), font)
        if tag == "emphasis":
            return self.font("I", self.inline(child, "I"), font)
        if tag == "ulink":
            text = self.inline(child, font)
            url = child.get("url", "")
            return text if plain(child) == url else "%s <%s>" % (text, escape(url))
        if tag == "linebreak":
            return "\n.br\n"
        if tag in SYMBOLS:
            return SYMBOLS[tag]
        if tag in ("anchor", "indexentry", "image"):
            return ""
        return self.inline(child, font)

    @staticmethod
    def font(new, text, outer):
        if new == outer or not text.strip():
            return text
        return "\\f%s%s\\f%s" % (new, text, outer)

    @staticmethod
    def fill(text):
        """Filled text as lines: whitespace collapsed, none starting a request."""
        lines = []
        for part in text.split("\n"):
            part = " ".join(part.split())
            if part.startswith(".br"):
                lines.append(".br")
            elif part:
                lines.append(safe_line(part))
        return lines

    # -- blocks -----------------------------------------------------------

    def blocks(self, element, para=".PP", collect=None, first=False):
        """The paragraphs of element (a description or a list item).

        para is the request that starts a paragraph here; when first is
        set, the first paragraph follows a tag and needs none. Top-level
        pieces the page places elsewhere go into collect."""
        lines = []
        state = {"first": first}

        def start(emit=True):
            if state["first"]:
                state["first"] = False
            elif emit:
                lines.append(para)

        for node in element:
            if node.tag != "para":
                lines += self.block(node, para, start)
                continue
            pending = [escape(node.text or "")]

            def flush():
                text = "".join(pending).strip()
                pending.clear()
                if text:
                    start()
                    lines.extend(self.fill(text))

            for child in node:
                if collect is not None and self.collected(child, collect):
                    pass
                elif child.tag in BLOCK_TAGS:
                    flush()
                    lines += self.block(child, para, start)
                else:
                    pending.append(self.inline_child(child, "R"))
                pending.append(escape(child.tail or ""))
            flush()
        return lines

    @staticmethod
    def collected(child, collect):
        kind = child.get("kind")
        if child.tag == "parameterlist" and kind in ("param", "retval"):
            collect[kind].append(child)
        elif child.tag == "simplesect" and kind in ("return", "see"):
            collect[kind].append(child)
        elif child.tag == "simplesect" and kind == "par":
            title = plain(child.find("title")).lower()
            if title not in OWN_SECTIONS:
                return False
            collect["par"].setdefault(title, []).append(child)
        else:
            return False
        return True

    def block(self, node, para, start):
        tag = node.tag
        if tag in ("itemizedlist", "orderedlist"):
            return self.listing(node, para, start)
        if tag in ("programlisting", "verbatim", "preformatted"):
            start()
            return self.code(node)
        if tag == "simplesect":
            return self.aside(node, para, start)
        if tag == "parameterlist":
            start()
            return self.tagged(node)
        if tag == "heading":
            return [".SS " + " ".join(self.inline(node).split())]
        if tag == "blockquote":
            return [".RS"] + self.blocks(node, ".PP") + [".RE"]
        if tag == "table":
            lines = []
            for row in node.iter("row"):
                cells = [" ".join(self.inline(entry).split()) for entry in row.iter("entry")]
                start()
                lines.extend(self.fill("  ".join(cells)))
            return lines
        if tag in ("hruler", "anchor", "indexentry", "xrefsect", "image"):
            return []
        # Unknown markup: its text, as a paragraph.
        start()
        return self.fill(self.inline(node))

    def listing(self, node, para, start):
        start(emit=False)
        nested = para != ".PP"
        lines = [".RS"] if nested else []
        for number, item in enumerate(node.findall("listitem"), 1):
            tag = "%d." % number if node.tag == "orderedlist" else "\\(bu"
            lines.append(".IP %s 4" % tag)
            lines += self.blocks(item, ".IP", first=True)
        if nested:
            lines.append(".RE")
        return lines

    def code(self, node):
        if node.tag == "programlisting":
            rows = ["".join(self.code_text(line)) for line in node.findall("codeline")]
        else:
            rows = (node.text or "").split("\n")
        while rows and not rows[0].strip():
            rows.pop(0)
        while rows and not rows[-1].strip():
            rows.pop()
        indents = [len(r) - len(r.lstrip(" ")) for r in rows if r.strip()]
        if not rows:
            return []
        cut = min(indents)
        lines = [".in +4n", ".EX"]
        for row in rows:
            lines.append(safe_line(escape(row[cut:].rstrip())))
        lines += [".EE", ".in"]
        return lines

    def code_text(self, element):
        out = [element.text or ""]
        for child in element:
            out.append(" " if child.tag == "sp" else "".join(self.code_text(child)))
            out.append(child.tail or "")
        return out

    def aside(self, node, para, start):
        kind = node.get("kind")
        title = {"note": "Note", "warning": "Warning", "attention": "Attention",
                 "remark": "Remark", "since": "Since", "pre": "Precondition",
                 "post": "Postcondition", "invariant": "Invariant", "see": "See also",
                 "return": "Returns", "author": "Author", "version": "Version",
                 "date": "Date", "copyright": "Copyright"}.get(kind, "")
        if kind == "par":
            title = plain(node.find("title"))
        lines = []
        start()
        lines.append(".B " + escape(title) if title else "")
        lines += self.blocks(node, para, first=False)
        return [line for line in lines if line]

    def tagged(self, parameterlist, show_direction=True):
        lines = []
        for item in parameterlist.findall("parameteritem"):
            names = item.findall("parameternamelist/parametername")
            tag = ", ".join(plain(n) for n in names)
            direction = names[0].get("direction") if names else None
            lines.append(".TP")
            if parameterlist.get("kind") == "param":
                if show_direction and direction:
                    lines.append('.IR "%s" " (%s)"' % (escape(tag), direction))
                else:
                    lines.append('.I "%s"' % escape(tag))
            else:
                lines.append('.B "%s"' % escape(tag))
            lines += self.blocks(item.find("parameterdescription"), ".IP", first=True)
        return lines


BLOCK_TAGS = {"itemizedlist", "orderedlist", "programlisting", "verbatim", "preformatted",
              "simplesect", "parameterlist", "heading", "blockquote", "table", "hruler",
              "xrefsect"}


def read_exports(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if fields:
                # Third field: the library's own name of an export known by
                # another name on Windows.
                names.append(fields[2] if len(fields) > 2 else fields[0])
    return names


def page_date(args):
    if args.date:
        return args.date
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).strftime("%Y-%m-%d")
    if args.changelog:
        with open(args.changelog, encoding="utf-8") as f:
            for line in f:
                if line.startswith(" -- ") and "  " in line[4:]:
                    stamp = line[4:].split("  ", 1)[1].strip()
                    return email.utils.parsedate_to_datetime(stamp).strftime("%Y-%m-%d")
    raise Failure("no date for the pages: give --date, SOURCE_DATE_EPOCH or --changelog")


class Function:
    def __init__(self, member):
        self.member = member
        self.name = plain(member.find("name"))
        self.brief = plain(member.find("briefdescription")).rstrip(".").strip()
        location = member.find("location")
        self.line = int(location.get("line", "0")) if location is not None else 0
        self.group = None


class Group:
    def __init__(self, compound):
        self.id = plain(compound.find("compoundname"))
        self.title = plain(compound.find("title"))
        self.compound = compound
        self.functions = []


def load(xml_dir):
    """The functions declared in zudiri.h and the groups they belong to."""
    index = ET.parse(os.path.join(xml_dir, "index.xml")).getroot()
    header = None
    groups = []
    for compound in index.findall("compound"):
        kind = compound.get("kind")
        if kind == "file" and plain(compound.find("name")) == HEADER:
            header = ET.parse(os.path.join(xml_dir, compound.get("refid") + ".xml")).getroot()
        elif kind == "group":
            groups.append(ET.parse(os.path.join(xml_dir, compound.get("refid") + ".xml"))
                          .getroot().find("compounddef"))
    if header is None:
        raise Failure("%s is not in the XML output (is it documented with @file?)" % HEADER)
    header = header.find("compounddef")
    functions = {}
    for member in header.iter("memberdef"):
        if member.get("kind") == "function":
            function = Function(member)
            functions[function.name] = function
    # Functions in a group appear in the group's XML (and, in this version
    # of Doxygen, the file's too).
    families = []
    for compound in groups:
        group = Group(compound)
        for member in compound.iter("memberdef"):
            name = plain(member.find("name"))
            if member.get("kind") == "function" and name in functions:
                functions[name].group = group
                group.functions.append(functions[name])
        if group.functions:
            group.functions.sort(key=lambda f: f.line)
            families.append(group)
    families.sort(key=lambda g: g.functions[0].line)
    return header, functions, families


def check(functions, exports):
    problems = []
    missing = sorted(set(exports) - set(functions))
    extra = sorted(set(functions) - set(exports))
    if missing:
        problems.append("exports without documentation in %s: %s" % (HEADER, " ".join(missing)))
    if extra:
        problems.append("documented functions that are not exports: %s" % " ".join(extra))
    for name in sorted(set(functions) & set(exports)):
        if not functions[name].brief:
            problems.append("%s has no @brief" % name)
    if problems:
        raise Failure("\n".join(problems))


def synopsis(member):
    """The prototype as .BI lines: types bold, argument names italic."""
    result = " ".join(plain(member.find("type")).replace("ZO_API", "").replace("ZO_CALL", "")
                      .split())
    name = plain(member.find("name"))
    head = result + ("" if result.endswith("*") else " ") + name + "("
    params = []
    for param in member.findall("param"):
        ptype = " ".join(plain(param.find("type")).split())
        declname = plain(param.find("declname"))
        array = plain(param.find("array"))
        if not declname:
            params.append([("B", ptype)])
        else:
            gap = "" if ptype.endswith("*") else " "
            params.append([("B", ptype + gap), ("I", declname), ("B", array)])
    if not params:
        params = [[("B", "void")]]
    one_line = len(head) + sum(len(t) for p in params for _, t in p) + 2 * len(params) + 1
    lines = []
    current = [("B", head)]
    for i, param in enumerate(params):
        last = i == len(params) - 1
        if i and one_line > 76:
            lines.append(current)
            current = [("B", " " * len(head))]
        elif i:
            current.append(("B", " "))
        current += param
        current.append(("B", ");" if last else ","))
    lines.append(current)
    return [bi(parts) for parts in lines]


def bi(parts):
    merged = []
    for font, text in parts:
        if not text:
            continue
        if merged and merged[-1][0] == font:
            merged[-1] = (font, merged[-1][1] + text)
        else:
            merged.append((font, text))
    if merged[0][0] != "B":
        merged.insert(0, ("B", ""))
    macro = ".BI" if len(merged) > 1 else ".B"
    return macro + " " + " ".join('"%s"' % escape(text).replace('"', '""') for _, text in merged)


def see_also(names):
    names = list(dict.fromkeys(names))
    return [".BR %s (3)%s" % (n, "," if i < len(names) - 1 else "") for i, n in enumerate(names)]


def title_line(name, date, version):
    source = ("ZuDiri " + version).strip()
    return '.TH %s 3 "%s" "%s" "%s"' % (name, date, source, MANUAL)


def errors_section(writer, pars):
    """@par Errors: a list of "@c EXXX when ..." items becomes a tagged list."""
    lines = []
    for par in pars:
        body = [c for c in par if c.tag != "title"]
        for para in body:
            items = para.findall("itemizedlist/listitem")
            if items and all(is_error_item(item) for item in items):
                lead = Writer.fill(escape(para.text or ""))
                if lead:
                    lines += [".PP"] + lead
                for item in items:
                    first = item.find("para")
                    children = list(first)
                    # The tag: the leading error names ("@c EACCES, @c EPERM").
                    codes = [children[0]]
                    while (len(children) > len(codes) and children[len(codes)].tag == "computeroutput"
                           and (codes[-1].tail or "").strip() in ("", ",")):
                        codes.append(children[len(codes)])
                    rest = ET.Element("para")
                    rest.text = (codes[-1].tail or "").lstrip(" ,:")
                    rest.extend(children[len(codes):])
                    holder = ET.Element("item")
                    holder.append(rest)
                    holder.extend(item.findall("para")[1:])
                    lines += [".TP", ".B " + escape(", ".join(plain(c) for c in codes))]
                    lines += writer.blocks(holder, ".IP", first=True)
            else:
                holder = ET.Element("item")
                holder.append(para)
                lines += writer.blocks(holder)
    return lines


def is_error_item(item):
    first = item.find("para")
    return (first is not None and len(first) > 0 and first[0].tag == "computeroutput"
            and not (first.text or "").strip())


def function_page(writer, function, families, exports, date, version):
    member = function.member
    collect = {"param": [], "retval": [], "return": [], "see": [], "par": {}}
    description = writer.blocks(member.find("detaileddescription"), ".PP", collect)
    name = function.name
    lines = [title_line(name, date, version), ".SH NAME",
             "%s \\- %s" % (name, escape(function.brief)), ".SH LIBRARY",
             "ZuDiri library (\\fIlibzudiri\\fP, \\fI\\-lzudiri\\fP)", ".SH SYNOPSIS", ".nf",
             '.B "#include <zudiri.h>"', ".PP"]
    lines += synopsis(member)
    lines += [".fi", ".SH DESCRIPTION"]
    if not description:
        description = [".PP"] + Writer.fill(escape(function.brief) + ".")
    lines += description
    if collect["param"]:
        lines += [".SS Arguments"]
        for parameterlist in collect["param"]:
            lines += writer.tagged(parameterlist)
    if collect["return"] or collect["retval"]:
        lines.append(".SH RETURN VALUE")
        for sect in collect["return"]:
            lines += writer.blocks(sect, ".PP")
        for parameterlist in collect["retval"]:
            lines += writer.tagged(parameterlist)
    for key in ("errors", "thread safety", "windows", "example"):
        pars = collect["par"].get(key)
        if not pars:
            continue
        body = []
        if key == "errors":
            body = errors_section(writer, pars)
        else:
            for par in pars:
                holder = ET.Element("item")
                holder.extend(c for c in par if c.tag != "title")
                body += writer.blocks(holder, ".PP")
        if [line for line in body if line not in (".PP", ".IP")]:
            lines += [".SH " + OWN_SECTIONS[key]] + body
    related = [f.name for f in function.group.functions] if function.group else []
    for sect in collect["see"]:
        related += [w for w in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", plain(sect)) if w in exports]
    related = [n for n in related if n != name] + [OVERVIEW]
    lines += [".SH SEE ALSO"] + see_also(related)
    return tidy(lines)


def tidy(lines):
    """No empty paragraph: a paragraph request right before a section or
    another paragraph request is dropped."""
    out = []
    for line in lines:
        if line in (".PP", ".IP") and out and (out[-1] in (".PP", ".IP") or
                                               out[-1].startswith((".SH", ".SS", ".TP"))):
            if out[-1] in (".PP", ".IP"):
                out[-1] = line
            continue
        if line.startswith((".SH", ".SS")) and out and out[-1] in (".PP", ".IP"):
            out.pop()
        out.append(line.rstrip())
    while out and out[-1] in (".PP", ".IP"):
        out.pop()
    return "\n".join(out) + "\n"


def overview_page(writer, header, families, ungrouped, date, version):
    brief = plain(header.find("briefdescription")).rstrip(".").strip()
    lines = [title_line(OVERVIEW, date, version), ".SH NAME",
             "%s \\- %s" % (OVERVIEW, escape(brief or "the ZuDiri utility library, C interface")),
             ".SH LIBRARY", "ZuDiri library (\\fIlibzudiri\\fP, \\fI\\-lzudiri\\fP)",
             ".SH SYNOPSIS", ".nf", '.B "#include <zudiri.h>"', ".fi", ".PP",
             "Compile and link with", ".BR \"pkg\\-config \\-\\-cflags \\-\\-libs zudiri\" .",
             ".SH DESCRIPTION"]
    lines += writer.blocks(header.find("detaileddescription"), ".PP") or [
        ".PP", "A utility library with a plain C interface: strings, containers, profile",
        "files, file operations, locks and logs."]
    lines += [".PP", "Each function has its own manual page; they are listed below by family."]
    lines.append(".SH FUNCTIONS")
    sections = [(g.title, g.compound, g.functions) for g in families]
    if ungrouped:
        sections.append(("Other functions", None, ungrouped))
    for title, compound, functions in sections:
        lines.append(".SS " + escape(title))
        if compound is not None:
            brief = compound.find("briefdescription")
            if plain(brief):
                lines += writer.blocks(brief, ".PP")
            lines += writer.blocks(compound.find("detaileddescription"), ".PP")
        for function in functions:
            lines += [".TP", ".BR %s (3)" % function.name] + Writer.fill(escape(function.brief))
    lines += [".SH SEE ALSO", ".BR zu (1)"]
    return tidy(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--xml", required=True)
    parser.add_argument("--exports", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", default="")
    parser.add_argument("--date")
    parser.add_argument("--changelog")
    parser.add_argument("--keep-going", action="store_true",
                        help="write the pages of the documented functions despite problems")
    args = parser.parse_args()
    problems = None
    try:
        date = page_date(args)
        exports = read_exports(args.exports)
        header, functions, families = load(args.xml)
        try:
            check(functions, exports)
        except Failure as failure:
            if not args.keep_going:
                raise
            problems = failure
            functions = {n: f for n, f in functions.items() if f.brief and n in exports}
            for group in families:
                group.functions = [f for f in group.functions if f.name in functions]
            families = [g for g in families if g.functions]
        writer = Writer(functions)
        os.makedirs(args.out, exist_ok=True)
        # Pages of an earlier run whose function is gone must not linger.
        for old in os.listdir(args.out):
            if old.endswith((".3", ".3.gz")):
                os.remove(os.path.join(args.out, old))
        ungrouped = sorted((f for f in functions.values() if f.group is None), key=lambda f: f.line)
        pages = {OVERVIEW: overview_page(writer, header, families, ungrouped, date, args.version)}
        for function in functions.values():
            pages[function.name] = function_page(writer, function, families, set(exports), date,
                                                 args.version)
        for name, text in pages.items():
            with open(os.path.join(args.out, name + ".3"), "w", encoding="utf-8") as f:
                f.write(text)
    except (Failure, OSError, ET.ParseError) as error:
        print("xml2man: %s" % error, file=sys.stderr)
        return 1
    if problems:
        print("xml2man: %s" % problems, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
