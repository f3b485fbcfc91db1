"""A photo's pixels as RGBA bytes, read through Tk's PNG writer (Tk 8.6 has
no command that returns raw pixels with their alpha)."""
import struct
import zlib


def rgba(photo):
    """(width, height, bytes): R, G, B, A of every pixel, rows top to bottom."""
    png = photo.tk.call(photo.name, "data", "-format", "png")
    if isinstance(png, str):
        png = png.encode("latin-1")
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "Tk did not write a PNG"
    chunks, at = {}, 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        chunks.setdefault(kind, []).append(png[at + 8:at + 8 + length])
        at += 12 + length
    width, height, depth, color = struct.unpack(">IIBB", chunks[b"IHDR"][0][:10])
    # Tk writes gray (0), gray + alpha (4), RGB (2) or RGBA (6), whichever holds the pixels.
    channels = {0: 1, 4: 2, 2: 3, 6: 4}.get(color)
    assert depth == 8 and channels, f"unexpected PNG depth {depth} color type {color}"
    if width == 0 or height == 0:
        return width, height, b""
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(row))
        previous = row
    data = b"".join(rows)
    pixels = (data[i:i + channels] for i in range(0, len(data), channels))
    expand = {1: lambda p: p * 3 + b"\xff", 2: lambda p: p[:1] * 3 + p[1:],
              3: lambda p: p + b"\xff", 4: lambda p: p}[channels]
    return width, height, b"".join(expand(p) for p in pixels)


def put_rgba(photo, width, height, data):
    """Sets the photo to width x height pixels of R, G, B, A bytes, through
    a PNG that Tk reads (Tk 8.6 takes partial alpha from no other format)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    stride = width * 4
    rows = b"".join(b"\0" + data[y * stride:(y + 1) * stride] for y in range(height))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    photo.tk.call(photo.name, "blank")
    photo.tk.call(photo.name, "configure", "-width", width, "-height", height)
    photo.tk.call(photo.name, "put", png, "-format", "png")
