import { describe, expect, it } from "vitest";
import {
  initialPad,
  isSignatureValid,
  MAX_POINTS,
  MAX_STROKES,
  padStep,
  plainDrawing,
  toBoxPoint,
  type PadEvent,
  type PadState,
  type SignatureStroke,
} from "./signature";

/** A horizontal stroke of `points` points, `step` box units apart. */
function line(points: number, step = 1, y = 100, x0 = 10): SignatureStroke {
  return Array.from({ length: points }, (_, i) => ({ x: x0 + ((i * step) % 500), y }));
}

function strokes(count: number, pointsEach: number): SignatureStroke[] {
  return Array.from({ length: count }, () => line(pointsEach));
}

describe("isSignatureValid", () => {
  it.each([
    ["one stroke 20 long", [line(21)], true],
    ["one stroke 19.9 long", [[{ x: 0, y: 0 }, { x: 19.9, y: 0 }]], false],
    ["two points 20 apart", [[{ x: 0, y: 0 }, { x: 12, y: 16 }]], true],
    ["length summed over strokes", [line(11), line(11)], true],
    ["no strokes", [], false],
    ["a stroke of one point", [line(30), [{ x: 1, y: 1 }]], false],
    ["128 strokes", strokes(MAX_STROKES, 2), true],
    ["129 strokes", strokes(MAX_STROKES + 1, 2), false],
    ["6,000 points", strokes(3, 2000), true],
    ["6,001 points", [...strokes(2, 2000), line(2001)], false],
    ["a point on the box's corners", [[{ x: 0, y: 0 }, { x: 600, y: 250 }]], true],
    ["x past 600", [[{ x: 0, y: 0 }, { x: 600.01, y: 0 }]], false],
    ["negative y", [[{ x: 0, y: -0.01 }, { x: 30, y: 0 }]], false],
    ["y past 250", [[{ x: 0, y: 250.5 }, { x: 30, y: 0 }]], false],
    ["a NaN coordinate", [[{ x: Number.NaN, y: 0 }, { x: 30, y: 0 }]], false],
    ["an infinite coordinate", [[{ x: 0, y: 0 }, { x: Number.POSITIVE_INFINITY, y: 0 }]], false],
  ])("%s → %s", (_case, drawn, valid) => {
    expect(isSignatureValid({ strokes: drawn })).toBe(valid);
  });

  it("counts 6,001 points across strokes as too many", () => {
    expect(isSignatureValid({ strokes: [...strokes(3, 2000), line(2)] })).toBe(false);
    expect(isSignatureValid({ strokes: [...strokes(2, 2000), line(1998), line(2)] })).toBe(true);
  });
});

describe("toBoxPoint", () => {
  const rect = { left: 100, top: 50, width: 300, height: 125 };
  it.each([
    [100, 50, { x: 0, y: 0 }],
    [400, 175, { x: 600, y: 250 }],
    [250, 112.5, { x: 300, y: 125 }],
    [90, 40, { x: 0, y: 0 }], // outside: clamped
    [1000, 1000, { x: 600, y: 250 }],
    [101, 51, { x: 2, y: 2 }],
  ])("(%d, %d) → %j", (x, y, point) => {
    expect(toBoxPoint(x, y, rect)).toEqual(point);
  });
  it("uses the size the area has at that moment", () => {
    expect(toBoxPoint(250, 112.5, { ...rect, width: 600, height: 250 })).toEqual({ x: 150, y: 62.5 });
  });
});

function run(events: PadEvent[], start: PadState = initialPad(), locked = false) {
  let pad = start;
  const started: boolean[] = [];
  for (const event of events) {
    const step = padStep(pad, event, locked);
    pad = step.pad;
    started.push(step.started);
  }
  return { pad, started };
}

const p = (x: number, y = 10) => ({ x, y });
const down = (pointerId = 1, x = 0, button = 0): PadEvent => ({ type: "down", pointerId, button, point: p(x) });
const move = (pointerId = 1, x = 5): PadEvent => ({ type: "move", pointerId, point: p(x) });
const up = (pointerId = 1): PadEvent => ({ type: "up", pointerId });

describe("the pad's pointer state machine", () => {
  it("commits a stroke of down, moves and up, in order", () => {
    const { pad, started } = run([down(1, 0), move(1, 5), move(1, 9), up(1)]);
    expect(started).toEqual([true, false, false, false]);
    expect(pad).toEqual({ drawing: { strokes: [[p(0), p(5), p(9)]] }, currentStroke: [], activePointer: null });
  });

  it("keeps nothing of a single tap", () => {
    expect(run([down(), up()]).pad.drawing.strokes).toEqual([]);
  });

  it.each([
    ["another button", [down(1, 0, 2), move(1), up(1)]],
    ["moves of another pointer", [down(1, 0), move(2, 50), up(2), up(1)]],
  ])("ignores %s", (_case, events) => {
    const { pad } = run(events);
    expect(pad.drawing.strokes.flat().some((q) => q.x === 50)).toBe(false);
    expect(pad.activePointer).toBeNull();
  });

  it("ignores a second finger while a stroke is drawn", () => {
    const { pad, started } = run([down(1, 0), down(2, 40), move(1, 5), up(2), move(1, 9), up(1)]);
    expect(started).toEqual([true, false, false, false, false, false]);
    expect(pad.drawing.strokes).toEqual([[p(0), p(5), p(9)]]);
  });

  it("drops the stroke in progress on cancel", () => {
    const { pad } = run([down(1, 0), move(1, 5), { type: "cancel" }, move(1, 9), up(1)]);
    expect(pad).toEqual(initialPad());
  });

  it("starts nothing while the form loads or saves", () => {
    expect(run([down(), move(), up()], initialPad(), true)).toEqual({ pad: initialPad(), started: [false, false, false] });
  });

  it("refuses the 129th stroke", () => {
    const full = initialPad({ strokes: strokes(MAX_STROKES, 2) });
    const { pad, started } = run([down(1, 0), move(1, 30), up(1)], full);
    expect(started[0]).toBe(false);
    expect(pad.drawing.strokes).toHaveLength(MAX_STROKES);
    const almost = initialPad({ strokes: strokes(MAX_STROKES - 1, 2) });
    expect(run([down(1, 0), move(1, 30), up(1)], almost).pad.drawing.strokes).toHaveLength(MAX_STROKES);
  });

  it("adds no point once 6,000 are drawn, and a stroke started then is not kept", () => {
    const near = initialPad({ strokes: strokes(3, 1997) }); // 5,991 points
    const moves = Array.from({ length: 20 }, (_, i) => move(1, i + 1));
    const { pad } = run([down(1, 0), ...moves, up(1)], near);
    expect(pad.drawing.strokes[3]).toHaveLength(9);
    expect(pad.drawing.strokes.flat()).toHaveLength(MAX_POINTS);
    const after = run([down(1, 0), move(1, 40), move(1, 80), up(1)], pad).pad;
    expect(after.drawing.strokes).toHaveLength(4);
    expect(isSignatureValid(after.drawing)).toBe(true);
  });
});

describe("plainDrawing", () => {
  it("keeps only the coordinates", () => {
    const drawn = { strokes: [[{ x: 1, y: 2, pressure: 0.5 } as { x: number; y: number }]] };
    expect(plainDrawing(drawn)).toEqual({ strokes: [[{ x: 1, y: 2 }]] });
    expect(plainDrawing(drawn).strokes[0]).not.toBe(drawn.strokes[0]);
  });
});
