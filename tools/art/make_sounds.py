#!/usr/bin/python3
"""Synthesises the cat's two sounds: resources/assets/meow.wav and purr.wav.

Both are 44.1 kHz, 16-bit PCM mono, shorter than 1.5 s and normalised to a
peak of -1 dBFS, so that the app's volume setting (25, 55 or 85 %) is the only
thing that changes how loud they are.

meow: a voiced, vowel-like glide. A harmonic source whose pitch rises from
  about 560 Hz to 760 Hz and falls to 430 Hz is shaped by three formants that
  move from an "i" through "a" to "u" (the "mi-a-ow"), with a little vibrato
  and breath.
purr: a low rumble. Short bursts of noise, low-passed and given a chest
  resonance near 150 Hz (and a weaker one near 420 Hz, which laptop speakers
  can still play), repeat about 25 times a second; two breaths, the first
  (breathing in) softer than the second.

Deterministic: the only randomness comes from a generator with a fixed seed.
"""

import argparse
import os
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 44100
PEAK_DBFS = -1.0


def envelope(n, attack, release):
    """Linear fade in over `attack` seconds and a cosine fade out over `release`."""
    env = np.ones(n)
    a = int(attack * RATE)
    r = int(release * RATE)
    env[:a] = np.linspace(0.0, 1.0, a)
    env[n - r:] *= 0.5 * (1 + np.cos(np.linspace(0, np.pi, r)))
    return env


def glide(t, points):
    """Piecewise smooth curve through (time fraction, value) points."""
    xs = np.array([p[0] for p in points]) * t[-1]
    ys = np.array([p[1] for p in points])
    lin = np.interp(t, xs, ys)
    # Smooth the corners with a short moving average (40 ms).
    k = int(0.04 * RATE)
    pad = np.pad(lin, (k, k), mode="edge")
    return np.convolve(pad, np.ones(2 * k + 1) / (2 * k + 1), mode="same")[k:-k]


def formant_gain(freq, formants):
    """Spectral envelope: a sum of resonance peaks (centre, bandwidth, level)."""
    g = np.zeros_like(freq)
    for centre, bandwidth, level in formants:
        g += level / (1.0 + ((freq - centre) / (bandwidth / 2.0)) ** 2)
    return g


def meow(rng):
    dur = 0.95
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    f0 = glide(t, [(0, 560), (0.12, 640), (0.35, 760), (0.7, 600), (1.0, 430)])
    f0 = f0 * (1 + 0.015 * np.sin(2 * np.pi * 6.0 * t) * np.clip(t / 0.3, 0, 1))
    f1 = glide(t, [(0, 450), (0.3, 950), (0.65, 850), (1.0, 520)])
    f2 = glide(t, [(0, 2100), (0.3, 1650), (0.65, 1200), (1.0, 900)])
    f3 = glide(t, [(0, 3000), (1.0, 2700)])
    phase = 2 * np.pi * np.cumsum(f0) / RATE
    out = np.zeros(n)
    for k in range(1, 24):
        fk = k * f0
        # Source tilt (falling 0.6 per harmonic, thin below 1 kHz) times the vowel.
        gain = formant_gain(fk, [(f1, 220.0, 1.0), (f2, 300.0, 0.7), (f3, 440.0, 0.25)])
        gain *= 1.0 / (1.0 + 1000.0 / fk) / k ** 0.6
        gain[fk > 9000] = 0.0
        out += gain * np.sin(k * phase)
    # Breath: a little high-passed noise that follows the loudness.
    breath = np.fft.irfft(np.fft.rfft(rng.standard_normal(n)) * _band(n, 1500, 7000), n)
    out = out / np.max(np.abs(out)) + 0.04 * breath / np.max(np.abs(breath))
    loud = glide(t, [(0, 0.55), (0.2, 1.0), (0.6, 0.9), (1.0, 0.45)])
    return out * loud * envelope(n, 0.035, 0.22)


def _band(n, lo, hi, edge=0.15):
    """Smooth band-pass mask for an rfft of n samples."""
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    rise = np.clip((f - lo * (1 - edge)) / (lo * 2 * edge + 1e-9), 0, 1)
    fall = np.clip((hi * (1 + edge) - f) / (hi * 2 * edge), 0, 1)
    return rise * fall


def purr(rng):
    dur = 1.3
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    # Pulse times: about 25 Hz with a little jitter, as a real purr is not a metronome.
    pulses = []
    at = 0.0
    while at < dur:
        pulses.append(at)
        at += (1.0 / 25.0) * (1 + 0.06 * rng.standard_normal())
    burst_len = int(0.032 * RATE)
    win = np.hanning(burst_len)
    src = np.zeros(n)
    for p in pulses:
        i = int(p * RATE)
        j = min(n, i + burst_len)
        noise = rng.standard_normal(j - i)
        noise /= np.sqrt(np.mean(noise ** 2))   # every pulse about as strong as the next
        src[i:j] += win[: j - i] * noise * (0.85 + 0.15 * rng.random())
    spectrum = np.fft.rfft(src)
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    shape = 1.0 / (1.0 + (f / 550.0) ** 2)                       # low pass
    shape *= 1.0 + 2.5 / (1.0 + ((f - 150.0) / 40.0) ** 2)      # chest resonance
    shape *= 1.0 + 0.8 / (1.0 + ((f - 420.0) / 90.0) ** 2)      # throat, audible on small speakers
    shape *= np.clip(f / 40.0, 0, 1)                            # no DC or sub-rumble
    rumble = np.fft.irfft(spectrum * shape, n)
    # Soft saturation evens out the odd loud pulse, so normalising the peak
    # does not leave the rest of the purr faint.
    rumble = np.tanh(2.5 * rumble / np.max(np.abs(rumble)))
    # Two breaths: in (softer, 0.55 s), a short turn, out (louder).
    breath = glide(t, [(0, 0.0), (0.06, 0.6), (0.38, 0.65), (0.45, 0.25), (0.52, 0.9), (0.85, 1.0), (1.0, 0.0)])
    return rumble * np.clip(breath, 0, None) * envelope(n, 0.02, 0.12)


def normalise(x):
    peak = 10 ** (PEAK_DBFS / 20.0)
    return x * (peak / np.max(np.abs(x)))


def write_wav(path, x):
    pcm = np.round(normalise(x) * 32767.0).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "resources"))
    args = ap.parse_args()
    outdir = os.path.join(args.out, "assets")
    os.makedirs(outdir, exist_ok=True)
    write_wav(os.path.join(outdir, "meow.wav"), meow(np.random.default_rng(7)))
    write_wav(os.path.join(outdir, "purr.wav"), purr(np.random.default_rng(25)))
    print(f"wrote meow.wav and purr.wav to {os.path.abspath(outdir)}")


if __name__ == "__main__":
    main()
