/*
 * TaVi's built-in cat, drawn from shapes in code. It stands in when the
 * bundled sprite pictures cannot be read back from a canvas (WebKit may
 * refuse that for pages loaded from a file URL), and it is what "draw my cat
 * in this look" paints with the chosen coat, eye and collar colours.
 *
 * Each pose paints labelled regions into a 96 × 96 map; the coat pattern
 * colours the labels and a one-pixel outline is added around the shape.
 * Used by the page and by node's test runner.
 */
var S = 96;

// Region labels.
var BODY = 1, LIGHT = 2, EAR = 3, EAR_IN = 4, EYE = 5, PUPIL = 6, NOSE = 7,
  COLLAR = 8, BELL = 9, LINE = 10, TAIL = 11, PAW = 12, SHINE = 13,
  FIXED = 20; // 20 and above carry a fixed colour of their own (toys, box)

/**
 * A coat: its colours and pattern.
 * @typedef {{base: string, light: string, dark: string, pattern: string, outline?: string, patch?: string}} Breed
 */
/**
 * A pose's choices (eyes, tail, paws, collar, offsets).
 * @typedef {{[key: string]: any}} Pose
 */
/**
 * The look chosen in the studio: indexes into the breeds, eyes and collars.
 * @typedef {{breed?: number, eyes?: number, collar?: number}} Look
 */
/** @type {Breed[]} */
var BREEDS = [
  { base: '#f0a050', light: '#fde7c8', dark: '#c8702a', pattern: 'tabby' },
  { base: '#37323d', light: '#4a4552', dark: '#2a2630', pattern: 'solid', outline: '#141116' },
  { base: '#fbf8f3', light: '#ffffff', dark: '#e9e1d7', pattern: 'solid', outline: '#8a7f76' },
  { base: '#9ea3ab', light: '#cbced4', dark: '#80858e', pattern: 'solid' },
  { base: '#37323d', light: '#fbf8f3', dark: '#2a2630', pattern: 'tuxedo', outline: '#141116' },
  { base: '#fbf8f3', light: '#ffffff', dark: '#3a3540', patch: '#f0a050', pattern: 'calico', outline: '#6b5a4e' },
  { base: '#3d3236', light: '#5a4640', dark: '#d07a2c', pattern: 'tortie', outline: '#161012' },
  { base: '#f3e6cf', light: '#fbf4e8', dark: '#5a4030', pattern: 'points', outline: '#5a4232' },
  { base: '#a07850', light: '#e0c8a8', dark: '#5e4430', pattern: 'tabby' },
  { base: '#c8ccd2', light: '#eef0f2', dark: '#6e737c', pattern: 'tabby' },
  { base: '#f3d9b1', light: '#fbeedb', dark: '#e0bb86', pattern: 'tabby', outline: '#8c6a48' },
  { base: '#6b4632', light: '#8a604a', dark: '#4e3224', pattern: 'solid', outline: '#2a180f' },
  { base: '#cbb8c4', light: '#e6dbe1', dark: '#ad99a6', pattern: 'solid' },
  { base: '#b5673b', light: '#dca077', dark: '#8e4d2a', pattern: 'solid' },
  { base: '#e2a94f', light: '#f6dcaa', dark: '#6a4424', pattern: 'spots' },
  { base: '#7d8fa6', light: '#9aabc0', dark: '#677a91', pattern: 'solid' },
  { base: '#efe1c8', light: '#ffffff', dark: '#5a4030', pattern: 'snowshoe', outline: '#5a4232' },
  { base: '#f0a050', light: '#ffffff', dark: '#c8702a', pattern: 'bicolor' },
  { base: '#8e949c', light: '#ffffff', dark: '#70767e', pattern: 'bicolor' },
  { base: '#56525e', light: '#8d8896', dark: '#3b3842', pattern: 'smoke', outline: '#1c1a20' }
];

var EYES = ['#6cc04a', '#f0b429', '#4a9fe0', '#d9773a', '#a89040', '#f5cf3a', '#8fd3ff',
  '#1fa36a', 'odd', '#9a6ee0', '#9aa4ae', '#e8a84a', '#2aa3a0', '#b2e04a', '#3fd0d0',
  '#ff8a2a', '#8a5a32', '#8ee8b8', '#f08ab8', '#4a4a5c'];

var COLLARS = [null, '#e04848', '#3a78d8', '#3aa85a', '#f2c62e', '#8a4ad0', '#f07ab0',
  '#f08a2a', '#20a0a0', '#2a2a30', '#f4f4f4', '#e0b040', '#b8c0c8', '#25336e', '#7ee0b0',
  '#ff7a6a', '#b8a0e8', '#8a5a32', 'rainbow', 'polka'];

var RAINBOW = ['#e04848', '#f08a2a', '#f2c62e', '#3aa85a', '#3a78d8', '#8a4ad0'];

/** @type {Record<number, string>} */
var FIXED_COLORS = {
  20: '#e8607a', 21: '#b83a58', 22: '#ffd0dc', // yarn ball
  23: '#7fb8f0', 24: '#f7c948', 25: '#3a3040', 26: '#ffffff', // butterfly
  27: '#c99a62', 28: '#a97a46', 29: '#e2bd8a', 30: '#8a5e34' // cardboard box
};

/**
 * @param {string} c
 */
function hex(c) {
  var n = parseInt(c.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}
/**
 * @param {number[]} a
 * @param {number[]} b
 * @param {number} t
 */
function mix(a, b, t) {
  return [Math.round(a[0] + (b[0] - a[0]) * t), Math.round(a[1] + (b[1] - a[1]) * t),
    Math.round(a[2] + (b[2] - a[2]) * t)];
}

// ------------------------------------------------------------ region map

class Canvas {
  constructor() {
    this.id = new Uint8Array(S * S);
    this.shade = new Uint8Array(S * S);
    this.curShade = 0;
  }

  /**
   * @param {number} x
   * @param {number} y
   * @param {number} id
   */
  put(x, y, id) {
    x = Math.round(x); y = Math.round(y);
    if (x < 0 || y < 0 || x >= S || y >= S) return;
    this.id[y * S + x] = id;
    this.shade[y * S + x] = this.curShade;
  }

  /**
   * @param {number} cx
   * @param {number} cy
   * @param {number} rx
   * @param {number} ry
   * @param {number} id
   */
  ellipse(cx, cy, rx, ry, id) {
    for (var y = Math.floor(cy - ry); y <= Math.ceil(cy + ry); y++) {
      for (var x = Math.floor(cx - rx); x <= Math.ceil(cx + rx); x++) {
        var dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy <= 1) this.put(x, y, id);
      }
    }
  }

  /**
   * @param {number} x0
   * @param {number} y0
   * @param {number} x1
   * @param {number} y1
   * @param {number} id
   */
  rect(x0, y0, x1, y1, id) {
    for (var y = y0; y <= y1; y++) for (var x = x0; x <= x1; x++) this.put(x, y, id);
  }

  /**
   * @param {number} ax
   * @param {number} ay
   * @param {number} bx
   * @param {number} by
   * @param {number} cx
   * @param {number} cy
   * @param {number} id
   */
  tri(ax, ay, bx, by, cx, cy, id) {
    var minX = Math.floor(Math.min(ax, bx, cx)), maxX = Math.ceil(Math.max(ax, bx, cx));
    var minY = Math.floor(Math.min(ay, by, cy)), maxY = Math.ceil(Math.max(ay, by, cy));
    var area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area === 0) return;
    for (var y = minY; y <= maxY; y++) {
      for (var x = minX; x <= maxX; x++) {
        var w0 = ((bx - x) * (cy - y) - (by - y) * (cx - x)) / area;
        var w1 = ((cx - x) * (ay - y) - (cy - y) * (ax - x)) / area;
        var w2 = 1 - w0 - w1;
        if (w0 >= -0.01 && w1 >= -0.01 && w2 >= -0.01) this.put(x, y, id);
      }
    }
  }
  // A stroke of radius r along a polyline.

  /**
   * @param {number[][]} points
   * @param {number} r
   * @param {number} id
   */
  stroke(points, r, id) {
    for (var i = 0; i + 1 < points.length; i++) {
      var a = points[i], b = points[i + 1];
      var len = Math.max(1, Math.hypot(b[0] - a[0], b[1] - a[1]));
      var steps = Math.ceil(len * 2);
      for (var k = 0; k <= steps; k++) {
        var t = k / steps;
        var x = a[0] + (b[0] - a[0]) * t, y = a[1] + (b[1] - a[1]) * t;
        if (r <= 0.5) this.put(x, y, id); else this.ellipse(x, y, r, r, id);
      }
    }
  }
  // Quadratic curve through control point c from a to b.

  /**
   * @param {number[]} a
   * @param {number[]} c
   * @param {number[]} b
   * @param {number} r
   * @param {number} id
   */
  curve(a, c, b, r, id) {
    var pts = [];
    for (var k = 0; k <= 12; k++) {
      var t = k / 12, u = 1 - t;
      pts.push([u * u * a[0] + 2 * u * t * c[0] + t * t * b[0], u * u * a[1] + 2 * u * t * c[1] + t * t * b[1]]);
    }
    this.stroke(pts, r, id);
  }
}

// ------------------------------------------------------------ parts

// Side view, facing right. legs: [[hipX, footX, lift] × 4], far pair first.
/**
 * @param {Canvas} c
 * @param {Pose} o
 */
function sideCat(c, o) {
  var dy = o.dy || 0;
  var bodyY = 62 + dy;
  // Far legs and tail sit behind the body and are shaded.
  c.curShade = 1;
  legSide(c, o.legs[0], bodyY);
  legSide(c, o.legs[2], bodyY);
  c.curShade = 0;
  c.curve([24, bodyY - 2], o.tailC || [8, bodyY - 4], o.tailEnd || [14, bodyY - 26], 3, TAIL);
  c.ellipse(45, bodyY, 22, 12, BODY);
  c.ellipse(47, bodyY + 6, 14, 5, LIGHT);
  legSide(c, o.legs[1], bodyY);
  legSide(c, o.legs[3], bodyY);
  headSide(c, 70, 47 + dy + (o.headDy || 0), o);
}

/**
 * @param {Canvas} c
 * @param {number[]} leg
 * @param {number} bodyY
 */
function legSide(c, leg, bodyY) {
  var hip = leg[0], foot = leg[1], lift = leg[2] || 0;
  var footY = 84 - lift;
  c.stroke([[hip, bodyY + 4], [foot, footY - 2]], 2.6, PAW);
  c.ellipse(foot + 1, footY - 1, 3.5, 2, PAW);
}

/**
 * @param {Canvas} c
 * @param {number} hx
 * @param {number} hy
 * @param {Pose} o
 */
function headSide(c, hx, hy, o) {
  c.tri(hx - 9, hy - 7, hx - 5, hy - 19, hx + 1, hy - 9, EAR);
  c.tri(hx - 6, hy - 8, hx - 5, hy - 15, hx - 2, hy - 9, EAR_IN);
  c.tri(hx + 1, hy - 9, hx + 6, hy - 20, hx + 10, hy - 6, EAR);
  c.tri(hx + 3, hy - 9, hx + 6, hy - 16, hx + 8, hy - 8, EAR_IN);
  c.ellipse(hx, hy, 13, 11.5, BODY);
  c.ellipse(hx + 8, hy + 5, 6, 4.5, LIGHT);
  c.rect(hx + 12, hy + 2, hx + 13, hy + 3, NOSE);
  if (o.eyes === 'closed') {
    c.stroke([[hx + 3, hy - 1], [hx + 8, hy - 1]], 0, LINE);
  } else {
    c.rect(hx + 4, hy - 4, hx + 7, hy + 1, EYE);
    c.rect(hx + 6, hy - 3, hx + 7, hy + 1, PUPIL);
    c.put(hx + 5, hy - 3, SHINE);
  }
  c.stroke([[hx + 11, hy + 6], [hx + 9, hy + 7]], 0, LINE);
  collarSide(c, hx - 9, hy + 7, o);
}

/**
 * @param {Canvas} c
 * @param {number} x
 * @param {number} y
 * @param {Pose} o
 */
function collarSide(c, x, y, o) {
  if (!o.collar) return;
  c.stroke([[x, y - 2], [x + 3, y + 9]], 1.6, COLLAR);
  c.ellipse(x + 4, y + 11, 1.8, 1.8, BELL);
}

// Front view, sitting. o.eyes: 'open' | 'closed' | 'half' | 'happy' | 'side' | 'up'.
/**
 * @param {Canvas} c
 * @param {Pose} o
 */
function frontCat(c, o) {
  var dy = o.dy || 0;
  var tail = o.tail || 'side';
  if (tail === 'side') c.curve([62, 84 + dy], [82, 84 + dy], [76, 64 + dy], 3, TAIL);
  c.ellipse(48, 70 + dy, 18, 16, BODY);
  c.ellipse(48, 78 + dy, 21, 9, BODY);
  c.ellipse(48, 66 + dy, 8, 10, LIGHT);
  if (!o.pawUp) {
    c.ellipse(40, 84 + dy, 5, 3, PAW);
    c.ellipse(56, 84 + dy, 5, 3, PAW);
  } else {
    c.ellipse(56, 84 + dy, 5, 3, PAW);
    c.stroke([[42, 72 + dy], [44, 56 + dy]], 3, PAW);
    c.ellipse(44, 54 + dy, 4, 3, PAW);
  }
  if (tail === 'front') {
    c.curve([66, 84 + dy], [50, 92 + dy], [30, 82 + dy], 4, LINE);
    c.curve([66, 84 + dy], [50, 92 + dy], [30, 82 + dy], 3, TAIL);
  }
  frontHead(c, 48 + (o.headDx || 0), 40 + dy, o);
  if (o.pawUp) {
    c.stroke([[42, 72 + dy], [44, 57 + dy]], 4, LINE);
    c.ellipse(44, 55 + dy, 5, 4, LINE);
    c.stroke([[42, 72 + dy], [44, 57 + dy]], 3, PAW);
    c.ellipse(44, 55 + dy, 4, 3, PAW);
  }
}

/**
 * @param {Canvas} c
 * @param {number} hx
 * @param {number} hy
 * @param {Pose} o
 */
function frontHead(c, hx, hy, o) {
  c.tri(hx - 15, hy - 4, hx - 12, hy - 21, hx - 3, hy - 11, EAR);
  c.tri(hx - 12, hy - 7, hx - 11, hy - 16, hx - 6, hy - 10, EAR_IN);
  c.tri(hx + 3, hy - 11, hx + 12, hy - 21, hx + 15, hy - 4, EAR);
  c.tri(hx + 6, hy - 10, hx + 11, hy - 16, hx + 12, hy - 7, EAR_IN);
  c.ellipse(hx, hy + 1, 16.5, 13.5, LINE);
  c.ellipse(hx, hy, 16, 13.5, BODY);
  c.ellipse(hx, hy + 7, 7, 4.5, LIGHT);
  eyesFront(c, hx, hy, o.eyes || 'open');
  c.rect(hx - 1, hy + 4, hx + 1, hy + 5, NOSE);
  c.put(hx, hy + 6, LINE);
  c.stroke([[hx, hy + 7], [hx - 2, hy + 8], [hx - 3, hy + 7]], 0, LINE);
  c.stroke([[hx, hy + 7], [hx + 2, hy + 8], [hx + 3, hy + 7]], 0, LINE);
  if (o.collar) {
    c.ellipse(hx, hy + 14, 11, 2, COLLAR);
    c.ellipse(hx, hy + 17, 2, 2, BELL);
  }
}

/**
 * @param {Canvas} c
 * @param {number} hx
 * @param {number} hy
 * @param {string} kind
 */
function eyesFront(c, hx, hy, kind) {
  [-6, 6].forEach(function (off, side) {
    var x = hx + off;
    if (kind === 'closed') {
      c.stroke([[x - 2, hy], [x + 2, hy]], 0, LINE);
    } else if (kind === 'happy') {
      c.stroke([[x - 2, hy + 1], [x, hy - 1], [x + 2, hy + 1]], 0, LINE);
    } else if (kind === 'half') {
      c.rect(x - 2, hy, x + 2, hy + 1, side ? EYE + 100 : EYE);
      c.stroke([[x - 2, hy - 1], [x + 2, hy - 1]], 0, LINE);
      c.rect(x, hy, x, hy + 1, PUPIL);
    } else {
      c.rect(x - 2, hy - 3, x + 2, hy + 2, side ? EYE + 100 : EYE);
      var px = x, py = hy - 2;
      if (kind === 'side') px = x + 1;
      if (kind === 'up') py = hy - 3;
      c.rect(px, py, px, kind === 'up' ? hy : hy + 2, PUPIL);
      if (kind !== 'up') c.put(x - 1, hy - 2, SHINE);
    }
  });
}

// ------------------------------------------------------------ poses

var WALK = [
  [[33, 28], [37, 43], [57, 62], [61, 56]],
  [[33, 31], [37, 38, 2], [57, 59, 2], [61, 60]],
  [[33, 38], [37, 32], [57, 56], [61, 64]],
  [[33, 34, 2], [37, 37], [57, 58], [61, 60, 2]]
];
var TAILS = [[[8, 56], [12, 34]], [[6, 58], [11, 36]], [[8, 56], [14, 34]], [[10, 54], [16, 35]]];

/**
 * @param {Canvas} c
 * @param {number} f
 * @param {Pose} o
 */
function walk(c, f, o) {
  sideCat(c, {
    legs: WALK[f], dy: (f % 2) ? -1 : 0,
    tailC: TAILS[f][0], tailEnd: TAILS[f][1], collar: o.collar
  });
}

/**
 * @param {Canvas} c
 * @param {Pose} o
 */
function sleep(c, o) {
  c.curve([70, 82], [84, 90], [66, 90], 3, TAIL);
  c.ellipse(50, 76, 26, 11, BODY);
  c.ellipse(52, 82, 18, 4, LIGHT);
  c.curve([74, 84], [62, 92], [36, 88], 4, LINE);
  c.curve([74, 84], [62, 92], [36, 88], 3, TAIL);
  var hx = 30, hy = 74;
  c.tri(hx - 12, hy - 3, hx - 11, hy - 17, hx - 2, hy - 9, EAR);
  c.tri(hx - 10, hy - 6, hx - 9, hy - 13, hx - 5, hy - 9, EAR_IN);
  c.tri(hx + 2, hy - 10, hx + 11, hy - 16, hx + 13, hy - 2, EAR);
  c.ellipse(hx, hy, 14, 11, BODY);
  c.ellipse(hx, hy + 6, 6, 3.5, LIGHT);
  c.stroke([[hx - 7, hy], [hx - 3, hy + 1]], 0, LINE);
  c.stroke([[hx + 3, hy + 1], [hx + 7, hy]], 0, LINE);
  c.rect(hx - 1, hy + 3, hx + 1, hy + 4, NOSE);
  if (o.collar) c.ellipse(hx + 10, hy + 9, 2, 3, COLLAR);
  // Floating z's.
  c.stroke([[46, 46], [50, 46], [46, 50], [50, 50]], 0, LINE);
  c.stroke([[54, 36], [59, 36], [54, 41], [59, 41]], 0, LINE);
}

/**
 * @param {Canvas} c
 * @param {Pose} o
 */
function stretch(c, o) {
  c.curve([18, 58], [10, 40], [16, 26], 3, TAIL);
  c.curShade = 1;
  c.stroke([[26, 62], [26, 82]], 2.6, PAW);
  c.ellipse(27, 83, 3.5, 2, PAW);
  c.curShade = 0;
  c.tri(18, 52, 62, 70, 24, 70, BODY);
  c.ellipse(27, 61, 11, 10, BODY);
  c.ellipse(52, 72, 12, 6, BODY);
  c.stroke([[33, 64], [33, 82]], 2.6, PAW);
  c.ellipse(34, 83, 3.5, 2, PAW);
  c.stroke([[56, 76], [80, 82]], 2.4, PAW);
  c.stroke([[54, 78], [76, 84]], 2.4, PAW);
  c.ellipse(80, 83, 3.5, 2, PAW);
  headSide(c, 68, 66, { eyes: 'closed', collar: o.collar });
}

/**
 * @param {Canvas} c
 * @param {Pose} o
 */
function hop(c, o) {
  sideCat(c, {
    legs: [[33, 24, 10], [37, 28, 8], [57, 70, 10], [61, 74, 8]], dy: -12,
    tailC: [4, 44], tailEnd: [10, 26], collar: o.collar
  });
}

/**
 * @param {Canvas} c
 * @param {Pose} o
 */
function roll(c, o) {
  c.curve([26, 80], [10, 84], [8, 70], 3, TAIL);
  c.ellipse(46, 76, 24, 11, BODY);
  c.ellipse(46, 72, 16, 6, LIGHT);
  [[30, 66, 28, 54], [40, 65, 40, 52], [54, 65, 54, 52], [62, 66, 65, 55]].forEach(function (l) {
    c.stroke([[l[0], l[1]], [l[2], l[3]]], 2.6, PAW);
    c.ellipse(l[2], l[3] - 1, 3, 2.5, PAW);
  });
  // Head upside down at the right end: ears point down.
  var hx = 74, hy = 74;
  c.tri(hx - 10, hy + 6, hx - 6, hy + 19, hx + 1, hy + 9, EAR);
  c.tri(hx + 2, hy + 9, hx + 9, hy + 19, hx + 12, hy + 5, EAR);
  c.ellipse(hx, hy, 13, 11, BODY);
  c.ellipse(hx, hy - 6, 6, 3.5, LIGHT);
  c.rect(hx - 1, hy - 4, hx + 1, hy - 3, NOSE);
  c.stroke([[hx - 6, hy + 1], [hx - 4, hy - 1], [hx - 2, hy + 1]], 0, LINE);
  c.stroke([[hx + 2, hy + 1], [hx + 4, hy - 1], [hx + 6, hy + 1]], 0, LINE);
  if (o.collar) c.ellipse(hx - 12, hy, 2, 5, COLLAR);
}

/**
 * @param {Canvas} c
 * @param {Pose} o
 */
function peek(c, o) {
  c.ellipse(34, 90, 6, 4, PAW);
  c.ellipse(62, 90, 6, 4, PAW);
  frontHead(c, 48, 80, { eyes: 'open', collar: false });
  c.ellipse(34, 91, 6, 4, PAW);
  c.ellipse(62, 91, 6, 4, PAW);
  if (o.collar) c.rect(36, 95, 60, 95, COLLAR);
}

/**
 * @param {Canvas} c
 */
function yarn(c) {
  c.curve([30, 84], [14, 90], [10, 78], 1, 21);
  c.ellipse(52, 68, 20, 20, 20);
  c.curve([38, 56], [52, 64], [66, 52], 0, 21);
  c.curve([36, 66], [54, 74], [70, 62], 0, 21);
  c.curve([38, 78], [54, 84], [68, 74], 0, 21);
  c.curve([46, 50], [40, 68], [46, 86], 0, 21);
  c.curve([58, 50], [64, 68], [60, 86], 0, 21);
  c.ellipse(45, 58, 4, 3, 22);
}

/**
 * @param {Canvas} c
 */
function butterfly(c) {
  c.ellipse(36, 46, 14, 12, 23);
  c.ellipse(60, 46, 14, 12, 23);
  c.ellipse(38, 66, 10, 9, 24);
  c.ellipse(58, 66, 10, 9, 24);
  c.ellipse(34, 44, 4, 4, 26);
  c.ellipse(62, 44, 4, 4, 26);
  c.stroke([[48, 38], [48, 74]], 2, 25);
  c.stroke([[48, 38], [42, 26]], 0, 25);
  c.stroke([[48, 38], [54, 26]], 0, 25);
}

/**
 * @param {Canvas} c
 * @param {Pose} o
 * @param {boolean} peeking
 */
function box(c, o, peeking) {
  // Back flaps, then the cat, then the front of the box over it.
  c.tri(18, 60, 30, 46, 40, 60, 29);
  c.tri(56, 60, 66, 46, 78, 60, 29);
  if (peeking) {
    frontHead(c, 48, 52, { eyes: 'open', collar: false });
    c.ellipse(36, 62, 5, 3, PAW);
    c.ellipse(60, 62, 5, 3, PAW);
  } else {
    c.tri(36, 60, 39, 49, 45, 60, EAR);
    c.tri(51, 60, 57, 49, 60, 60, EAR);
    c.tri(38, 60, 39, 53, 43, 60, EAR_IN);
    c.tri(53, 60, 57, 53, 58, 60, EAR_IN);
  }
  c.rect(18, 62, 78, 90, 27);
  c.rect(18, 62, 78, 64, 28);
  c.rect(40, 70, 56, 72, 30);
  if (peeking) {
    c.ellipse(36, 63, 5, 3, PAW);
    c.ellipse(60, 63, 5, 3, PAW);
  }
}

/**
 * @param {Canvas} c
 * @param {Pose} o
 */
function hang(c, o) {
  c.curve([48, 78], [60, 90], [56, 94], 3, TAIL);
  c.ellipse(48, 64, 14, 18, BODY);
  c.ellipse(48, 62, 7, 12, LIGHT);
  c.stroke([[40, 78], [38, 90]], 2.6, PAW);
  c.stroke([[56, 78], [58, 90]], 2.6, PAW);
  c.stroke([[38, 52], [32, 62]], 2.6, PAW);
  c.stroke([[58, 52], [64, 62]], 2.6, PAW);
  frontHead(c, 48, 34, { eyes: 'up', collar: o.collar });
}

var POSES = [
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { walk(c, 0, o); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { walk(c, 1, o); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { walk(c, 2, o); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { walk(c, 3, o); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { frontCat(c, { eyes: 'open', collar: o.collar }); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { frontCat(c, { eyes: 'closed', pawUp: true, collar: o.collar }); },
  sleep,
  stretch,
  hop,
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { frontCat(c, { eyes: 'up', collar: o.collar }); },
  roll,
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { frontCat(c, { eyes: 'side', tail: 'front', headDx: 2, collar: o.collar }); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { frontCat(c, { eyes: 'happy', collar: o.collar }); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { frontCat(c, { eyes: 'half', collar: o.collar, dy: 1 }); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { frontCat(c, { eyes: 'happy', tail: 'front', collar: o.collar }); },
  peek,
  yarn,
  butterfly,
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { box(c, o, false); },
  /** @param {Canvas} c @param {Pose} o */ function (c, o) { box(c, o, true); },
  hang
];

// ------------------------------------------------------------ colouring

/**
 * @param {number} x
 * @param {number} y
 * @param {number} seed
 */
function noise(x, y, seed) {
  var n = Math.sin(x * 12.9898 + y * 78.233 + seed * 37.719) * 43758.5453;
  return n - Math.floor(n);
}
/**
 * @param {number} x
 * @param {number} y
 * @param {number} seed
 */
function smoothNoise(x, y, seed) {
  var x0 = Math.floor(x), y0 = Math.floor(y);
  var fx = x - x0, fy = y - y0;
  var a = noise(x0, y0, seed), b = noise(x0 + 1, y0, seed);
  var cc = noise(x0, y0 + 1, seed), d = noise(x0 + 1, y0 + 1, seed);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (cc * (1 - fx) + d * fx) * fy;
}

/**
 * @param {Breed} breed
 * @param {number} id
 * @param {number} x
 * @param {number} y
 */
function coatColor(breed, id, x, y) {
  var base = hex(breed.base), light = hex(breed.light), dark = hex(breed.dark);
  var p = breed.pattern;
  var isLight = id === LIGHT;
  if (p === 'tuxedo' || p === 'bicolor' || p === 'snowshoe') {
    if (id === PAW) return light;
  }
  if (p === 'points' || p === 'snowshoe') {
    if (id === EAR || id === TAIL || (id === PAW && p === 'points')) return dark;
    if (isLight) return light;
    return base;
  }
  if (isLight) return p === 'smoke' ? light : light;
  if (p === 'tabby') {
    var band = (x * 0.8 + y * 0.45) % 7;
    if (id === TAIL) band = (x * 0.2 + y * 0.9) % 6;
    return band < 1.6 ? dark : base;
  }
  if (p === 'spots') {
    return smoothNoise(x / 4, y / 4, 3) > 0.72 ? dark : base;
  }
  if (p === 'calico') {
    var v = smoothNoise(x / 9, y / 9, 7);
    if (v > 0.62) return hex(breed.patch || breed.base);
    if (v < 0.3) return dark;
    return base;
  }
  if (p === 'tortie') {
    return smoothNoise(x / 4, y / 4, 11) > 0.55 ? dark : base;
  }
  if (p === 'smoke') {
    return mix(base, light, Math.max(0, Math.min(1, (y - 50) / 60)));
  }
  return id === EAR || id === TAIL ? mix(base, dark, 0.4) : base;
}

/**
 * @param {string} collar
 * @param {number} x
 */
function collarColor(collar, x) {
  if (collar === 'rainbow') return hex(RAINBOW[Math.floor(x / 3) % RAINBOW.length]);
  if (collar === 'polka') return (x % 4 === 0) ? [255, 255, 255] : hex('#d83a4a');
  return hex(collar);
}

/**
 * @param {unknown} value
 * @param {number} n
 * @returns {number}
 */
function clampIndex(value, n) {
  var v = Math.floor(Number(value));
  return isFinite(v) && v >= 0 && v < n ? v : 0;
}

// Draws frame `index` (0..20) with look {breed, eyes, collar}; returns
// 96 × 96 RGBA pixels.
/**
 * @param {number} index
 * @param {Look} look
 */
function drawFrame(index, look) {
  var l = look || {};
  var breed = BREEDS[clampIndex(l.breed, BREEDS.length)];
  var eye = EYES[clampIndex(l.eyes, EYES.length)];
  var collar = COLLARS[clampIndex(l.collar, COLLARS.length)];
  var c = new Canvas();
  var pose = POSES[clampIndex(index, POSES.length)];
  pose(c, { collar: !!collar });

  var out = new Uint8ClampedArray(S * S * 4);
  var outline = breed.outline ? hex(breed.outline) : mix(hex(breed.base), [42, 26, 20], 0.72);
  var eyeA = eye === 'odd' ? hex('#4a9fe0') : hex(eye);
  var eyeB = eye === 'odd' ? hex('#f0b429') : hex(eye);
  for (var y = 0; y < S; y++) {
    for (var x = 0; x < S; x++) {
      var i = y * S + x;
      var id = c.id[i];
      /** @type {number[] | null} */
      var col = null;
      if (id === 0) {
        // Outline: an empty pixel that touches the shape.
        var touch = (x > 0 && c.id[i - 1]) || (x < S - 1 && c.id[i + 1]) ||
          (y > 0 && c.id[i - S]) || (y < S - 1 && c.id[i + S]);
        if (touch) col = outline;
      } else if (id === BODY || id === LIGHT || id === EAR || id === TAIL || id === PAW) {
        col = coatColor(breed, id, x, y);
      } else if (id === EAR_IN) col = hex('#f4a7b4');
      else if (id === EYE) col = eyeA;
      else if (id === EYE + 100) col = eyeB;
      else if (id === PUPIL) col = [24, 20, 26];
      else if (id === SHINE) col = [255, 255, 255];
      else if (id === NOSE) col = hex('#e57b8c');
      else if (id === LINE) col = outline;
      else if (id === COLLAR) col = collarColor(collar || '#e04848', x);
      else if (id === BELL) col = hex('#f5c542');
      else if (id >= FIXED && FIXED_COLORS[id]) col = hex(FIXED_COLORS[id]);
      if (!col) continue;
      if (c.shade[i] && id !== 0) col = mix(col, [30, 20, 20], 0.18);
      var o = i * 4;
      out[o] = col[0]; out[o + 1] = col[1]; out[o + 2] = col[2]; out[o + 3] = 255;
    }
  }
  return out;
}

/**
 * @param {Look} look
 * @param {number} count
 */
function drawAll(look, count) {
  var frames = [];
  for (var i = 0; i < (count || 20); i++) frames.push(drawFrame(i, look));
  return frames;
}

export { drawFrame, drawAll };

// The swatch colours the look picker shows for each breed, eye and collar.
export const breedColors = BREEDS.map(function (b) { return [b.base, b.pattern === 'calico' ? b.patch : (b.pattern === 'points' || b.pattern === 'snowshoe' || b.pattern === 'tortie' || b.pattern === 'spots' || b.pattern === 'tabby' ? b.dark : b.light)]; });
export const eyeColors = EYES.map(function (e) { return e === 'odd' ? ['#4a9fe0', '#f0b429'] : [e, e]; });
export const collarColors = COLLARS.map(function (c) {
  if (c === null) return null;
  if (c === 'rainbow') return RAINBOW.slice();
  if (c === 'polka') return ['#d83a4a', '#ffffff'];
  return [c];
});
export const COUNT = 20;
