#!/usr/bin/env python3
"""Writes the sample submissions in this folder (see README.md for what each should score).

Standard library only. The output is byte-for-byte the same on every run, so the committed files
can be regenerated and compared:  python3 examples/make_examples.py
"""

import os
import zipfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED_TIME = (2024, 3, 5, 14, 7, 8)  # zip entries carry a date; a fixed one keeps the bytes stable

ESSAY = [
    "Feedback is the part of assessment that students remember long after the grade has been forgotten. "
    "When a lecturer explains what worked in an essay and what did not, the mark becomes a starting point "
    "for learning rather than a verdict. This essay considers why timely, specific and consistent feedback "
    "matters, how marking rules can support it, and what a department gains when every submission is judged "
    "by the same standard.",
    "The first quality of useful feedback is that it arrives while the work is still fresh in the mind of "
    "the student. A comment returned six weeks after submission competes with three newer assignments and "
    "is rarely read with care. A comment returned within days can be acted upon in the next piece of work, "
    "and the student can see the connection between the advice and the improvement it brings.",
    "The second quality is specificity. A remark such as good effort tells the student very little, while a "
    "note that the argument in the third paragraph lacks evidence points to a concrete change. Specific "
    "comments also make the marking transparent, because the student can trace each lost point to a "
    "particular feature of the text instead of guessing at the preferences of the examiner.",
    "Consistency is the third quality, and it is the hardest to achieve by hand. A lecturer who marks two "
    "hundred scripts over a weekend will not apply exactly the same standard to the first script and to the "
    "last. Fatigue, the order of the pile and the memory of an unusually strong essay all shift the "
    "judgement slightly. Students notice these shifts and lose trust in the process when they do.",
    "Clear formatting rules are one place where consistency can be guaranteed. If a course asks for a "
    "particular typeface, a particular size and a particular line spacing, those requirements can be "
    "checked the same way for every student. Such checks are not the heart of academic writing, but they "
    "teach attention to detail and they remove an easy source of unfairness from the overall assessment.",
    "Length requirements serve a similar purpose. A minimum word count does not make an essay good, yet it "
    "signals the depth of engagement the task expects. When the count is measured by the same rule for "
    "every submission, nobody gains from a generous reading of the limit and nobody loses from a strict "
    "one. The rule is known in advance, and the result can be explained in a single sentence.",
    "Content is harder to measure than form. A list of rubric keywords cannot capture the quality of an "
    "argument, but it can show whether an essay addresses the topics the course has taught. Used with care, "
    "such a list is a prompt for the lecturer rather than a replacement for reading: a low match invites a "
    "closer look, and a high match confirms that the main ideas are present in the text.",
    "Automated checks also change how students prepare their work. When the formatting rules are explicit "
    "and applied without exception, students learn to set up their documents properly before they begin "
    "writing. The habit carries over to professional life, where reports, proposals and articles are "
    "expected to follow a house style and where small lapses in presentation can undermine a strong case.",
    "In conclusion, feedback supports learning best when it is timely, specific and consistent. Marking "
    "rules that are applied the same way to every submission make the last of these qualities achievable "
    "even for large classes, and they free the lecturer to spend more time on the comments that only a "
    "careful human reader can give. A fair process and a helpful one turn out to be the same thing.",
]

BULLETS = [
    "Return comments within one week of the deadline.",
    "Point to the paragraph where each problem occurs.",
    "Apply the same formatting checks to every script.",
    "Explain every deduction in a single clear sentence.",
]

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/styles.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
    "</Types>"
)

PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="word/document.xml"/>'
    "</Relationships>"
)

DOCUMENT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
    "</Relationships>"
)

STYLES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    f'<w:styles xmlns:w="{W}">'
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>'
    '<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/></w:style>'
    '<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/>'
    '<w:basedOn w:val="Normal"/></w:style>'
    "</w:styles>"
)


def paragraph(text, font, style=None):
    """One body paragraph with its own 1.5 line spacing and one run in `font` at 12 pt."""
    style_xml = f'<w:pStyle w:val="{style}"/>' if style else ""
    return (
        f'<w:p><w:pPr>{style_xml}<w:spacing w:line="360" w:lineRule="auto"/></w:pPr>'
        f'<w:r><w:rPr><w:rFonts w:ascii="{font}" w:hAnsi="{font}" w:cs="{font}"/>'
        f'<w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr>'
        f'<w:t xml:space="preserve">{escape(text)}</w:t></w:r></w:p>'
    )


def document(paragraphs):
    body = "".join(paragraphs)
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<w:document xmlns:w="{W}"><w:body>{body}'
        '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>'
        '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr>'
        "</w:body></w:document>"
    )


def write_docx(name, paragraphs):
    path = os.path.join(HERE, name)
    parts = [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", PACKAGE_RELS),
        ("word/document.xml", document(paragraphs)),
        ("word/_rels/document.xml.rels", DOCUMENT_RELS),
        ("word/styles.xml", STYLES),
    ]
    with zipfile.ZipFile(path, "w") as archive:
        for member, text in parts:
            info = zipfile.ZipInfo(member, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, text.encode("utf-8"))
    return path


def pdf_text(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def write_pdf(name, lines):
    """A one-page PDF in Helvetica, one text line per entry of `lines`."""
    stream = ["BT", "/F1 12 Tf", "16 TL", "72 760 Td"]
    for line in lines:
        stream.append(f"({pdf_text(line)}) Tj T*")
    stream.append("ET")
    content = "\n".join(stream).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n".encode()
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    path = os.path.join(HERE, name)
    with open(path, "wb") as f:
        f.write(out)
    return path


def wrap(text, width=80):
    lines, current = [], ""
    for word in text.split():
        if current and len(current) + 1 + len(word) > width:
            lines.append(current)
            current = word
        else:
            current = f"{current} {word}" if current else word
    if current:
        lines.append(current)
    return lines


def words(paragraphs):
    return sum(len(p.split()) for p in paragraphs)


def main():
    perfect = write_docx("S1001.docx", [paragraph(p, "Times New Roman") for p in ESSAY])
    write_docx("S1002.docx", [paragraph(p, "Arial") for p in ESSAY])

    # Four of twelve paragraphs in the "List Bullet" style: a list ratio of 0.33.
    listed = ESSAY[:3] + ESSAY[4:]
    mixed = [paragraph(p, "Times New Roman") for p in listed[:3]]
    mixed += [paragraph(b, "Times New Roman", "ListBullet") for b in BULLETS]
    mixed += [paragraph(p, "Times New Roman") for p in listed[3:]]
    write_docx("S1003.docx", mixed)

    short = " ".join(ESSAY[0:2] + ESSAY[8:9])
    write_pdf("S1004.pdf", wrap(short))

    # Half an archive, as an interrupted upload leaves it.
    with open(perfect, "rb") as f:
        data = f.read()
    with open(os.path.join(HERE, "S1005.docx"), "wb") as f:
        f.write(data[: len(data) // 2])

    print(f"S1001.docx, S1002.docx: {words(ESSAY)} words")
    print(f"S1003.docx: {words(listed + BULLETS)} words, {len(BULLETS)} of {len(listed) + len(BULLETS)} paragraphs listed")
    print(f"S1004.pdf: {len(short.split())} words")


if __name__ == "__main__":
    main()
