#!/usr/bin/python3
"""Checks the two sounds by numbers and pictures instead of by ear.

Prints, per file: length, peak and RMS level, and then for the meow its pitch
track (autocorrelation, every 80 ms) and spectral centroid, for the purr the
rate of its pulses (the strongest rhythm of its loudness envelope) and the
share of its energy below 500 Hz. Writes a PNG with each waveform above its
spectrogram (0 to 5 kHz) to look at.
"""

import argparse
import os
import wave

import numpy as np
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))


def read(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 1 and w.getsampwidth() == 2
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float) / 32768.0
    return rate, x


def db(v):
    return 20 * np.log10(max(v, 1e-9))


def pitch(frame, rate, lo=250, hi=1200):
    frame = frame - frame.mean()
    ac = np.correlate(frame, frame, mode="full")[len(frame) - 1:]
    a, b = int(rate / hi), int(rate / lo)
    if ac[0] <= 0:
        return 0.0
    lag = a + int(np.argmax(ac[a:b]))
    return rate / lag if ac[lag] > 0.3 * ac[0] else 0.0


def spectrogram(x, rate, fmax=5000, hop=256, size=2048):
    win = np.hanning(size)
    cols = []
    for i in range(0, len(x) - size, hop):
        cols.append(np.abs(np.fft.rfft(x[i:i + size] * win)))
    s = np.array(cols).T
    top = int(fmax * size / rate)
    s = 20 * np.log10(s[:top] + 1e-6)
    s = np.clip((s - (s.max() - 70)) / 70, 0, 1)
    return s[::-1]


def picture(items, out):
    font = ImageFont.load_default()
    width, wave_h, gram_h = 800, 120, 200
    img = Image.new("RGB", (width + 20, len(items) * (wave_h + gram_h + 40) + 10), (245, 245, 245))
    d = ImageDraw.Draw(img)
    y = 10
    for name, rate, x in items:
        d.text((10, y), f"{name}: {len(x) / rate:.2f} s; spectrogram 0-5 kHz", fill=(0, 0, 0), font=font)
        y += 14
        mid = y + wave_h // 2
        step = len(x) / width
        for i in range(width):
            seg = x[int(i * step):int((i + 1) * step) + 1]
            d.line([(10 + i, mid - seg.max() * wave_h / 2), (10 + i, mid - seg.min() * wave_h / 2)], fill=(40, 90, 160))
        y += wave_h + 6
        s = spectrogram(x, rate)
        spectrum = Image.fromarray((s * 255).astype("uint8")).resize((width, gram_h))
        img.paste(spectrum.convert("RGB"), (10, y))
        y += gram_h + 20
    img.save(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--resources", default=os.path.join(HERE, "..", "..", "resources"))
    ap.add_argument("--out", default="/tmp/tavi-sounds.png")
    args = ap.parse_args()
    items = []
    for name in ("meow", "purr"):
        rate, x = read(os.path.join(args.resources, "assets", name + ".wav"))
        items.append((name, rate, x))
        print(f"{name}: {len(x) / rate:.3f} s, peak {db(np.abs(x).max()):.2f} dBFS, "
              f"RMS {db(np.sqrt(np.mean(x ** 2))):.1f} dBFS")
        spectrum = np.abs(np.fft.rfft(x)) ** 2
        f = np.fft.rfftfreq(len(x), 1.0 / rate)
        if name == "meow":
            hop = int(0.08 * rate)
            track = [pitch(x[i:i + 2048], rate) for i in range(0, len(x) - 2048, hop)]
            print("  pitch every 80 ms (Hz):", " ".join(f"{p:.0f}" for p in track))
            print(f"  spectral centroid {np.sum(f * spectrum) / np.sum(spectrum):.0f} Hz")
        else:
            env = np.convolve(np.abs(x), np.ones(200) / 200, mode="same")
            es = np.abs(np.fft.rfft(env - env.mean()))
            ef = np.fft.rfftfreq(len(env), 1.0 / rate)
            band = (ef > 10) & (ef < 60)
            print(f"  pulse rate {ef[band][np.argmax(es[band])]:.1f} Hz")
            print(f"  energy below 500 Hz: {100 * spectrum[f < 500].sum() / spectrum.sum():.1f} %")
    picture(items, args.out)
    print(args.out)


if __name__ == "__main__":
    main()
