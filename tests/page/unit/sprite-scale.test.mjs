// The studio previews shrink sprites by the desktop's own rule. The expected
// pictures in tests/support/sprites are shared with the C++ test of the
// desktop's copy (tests/core/sprite_scale_test.cpp), so both must produce
// them pixel for pixel. TAVI_WRITE_SPRITE_FIXTURES=1 rewrites them.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as P from '../../../page/js/pixel-core.js';
import fixture from '../support/sprite-fixture.js';

const cat = fixture.read('one-pixel-cat.txt');
const count = (rows, c) => rows.join('').split(c).length - 1;

for (const size of [32, 48, 64]) {
  test(`the one-pixel cat at ${size} points keeps its eyes, nose, collar and outline`, () => {
    const out = P.shrinkSprite(cat.rgba, 96, 96, size, size);
    assert.equal(out.length, size * size * 4);
    const rows = fixture.rowsOf(out, size, size, cat.palette);
    const name = `one-pixel-cat.${size}.txt`;
    if (process.env.TAVI_WRITE_SPRITE_FIXTURES === '1') {
      fixture.write(name, `one-pixel-cat.txt shrunk to ${size} × ${size} by the shared rule.`, cat.palette, size, size, rows);
    }
    assert.equal(count(rows, '?'), 0, 'every pixel is one of the source colours');
    // Both eyes, each still a dot (a pixel covered by two outputs at 64 may
    // show twice).
    const eyes = [];
    rows.forEach((row, y) => [...row].forEach((c, x) => { if (c === 'b') eyes.push([x, y]); }));
    assert.ok(eyes.some(([x]) => x < size / 2) && eyes.some(([x]) => x >= size / 2), 'both eyes: ' + JSON.stringify(eyes));
    assert.ok(eyes.length <= 4, 'small eyes: ' + JSON.stringify(eyes));
    assert.ok(count(rows, 'w') >= 1, 'the nose');
    assert.ok(count(rows, 'r') >= Math.floor(10 * size / 96), 'the collar');
    // The outline stays: nearly every row of the cat starts with it.
    const drawn = rows.filter((row) => /[^.]/.test(row));
    const outlined = drawn.filter((row) => row[row.search(/[^.]/)] === 'o');
    assert.ok(outlined.length >= 0.85 * drawn.length, `outlined rows: ${outlined.length} of ${drawn.length}`);
    assert.deepEqual(rows, fixture.read(name).rows, 'the shared expected picture');
  });
}

test('plain sampling to 48 loses the eyes (the fault this rule mends)', () => {
  const nearest = P.fitFrame(cat.rgba, 96, 96); // same size: a copy
  assert.equal(count(fixture.rowsOf(nearest, 96, 96, cat.palette), 'b'), 2);
  const half = new Uint8ClampedArray(48 * 48 * 4);
  for (let y = 0; y < 48; y++) for (let x = 0; x < 48; x++) half.set(cat.rgba.subarray(((2 * y) * 96 + 2 * x) * 4, ((2 * y) * 96 + 2 * x) * 4 + 4), (y * 48 + x) * 4);
  assert.equal(count(fixture.rowsOf(half, 48, 48, cat.palette), 'b'), 0);
});

test('same size is a copy, growing takes the nearest pixel, nonsense gives nothing', () => {
  assert.deepEqual(P.shrinkSprite(cat.rgba, 96, 96, 96, 96), cat.rgba);
  const two = P.shrinkSprite(cat.rgba, 96, 96, 192, 192);
  for (const [x, y] of [[41, 31], [53, 31], [47, 37], [0, 0]]) {
    for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
      assert.deepEqual([...two.subarray(((2 * y + dy) * 192 + 2 * x + dx) * 4, ((2 * y + dy) * 192 + 2 * x + dx) * 4 + 4)],
        [...cat.rgba.subarray((y * 96 + x) * 4, (y * 96 + x) * 4 + 4)]);
    }
  }
  assert.equal(P.shrinkSprite(cat.rgba, 96, 96, 0, 48).length, 0);
  assert.equal(P.shrinkSprite(cat.rgba.subarray(0, 100), 96, 96, 48, 48).length, 0);
});
