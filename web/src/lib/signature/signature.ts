// The drawn signature: its coordinate box, what makes a drawing acceptable,
// and the pointer state machine of the drawing area.

export type SignaturePoint = { x: number; y: number };
export type SignatureStroke = SignaturePoint[];
export type SignatureDrawing = { strokes: SignatureStroke[] };

export const BOX_WIDTH = 600;
export const BOX_HEIGHT = 250;
export const MAX_STROKES = 128;
export const MAX_POINTS = 6000;
/** Total length of the strokes, in box units, below which a drawing is a scribble. */
export const MIN_LENGTH = 20;

export function emptyDrawing(): SignatureDrawing {
  return { strokes: [] };
}

export function pointCount(strokes: readonly SignatureStroke[]): number {
  let total = 0;
  for (const stroke of strokes) total += stroke.length;
  return total;
}

function inBox(point: SignaturePoint): boolean {
  const { x, y } = point;
  return Number.isFinite(x) && Number.isFinite(y) && x >= 0 && x <= BOX_WIDTH && y >= 0 && y <= BOX_HEIGHT;
}

export function isSignatureValid(drawing: SignatureDrawing): boolean {
  const { strokes } = drawing;
  if (strokes.length < 1 || strokes.length > MAX_STROKES) return false;
  const points = pointCount(strokes);
  if (points < 2 || points > MAX_POINTS) return false;
  let length = 0;
  for (const stroke of strokes) {
    if (stroke.length < 2 || !stroke.every(inBox)) return false;
    for (let i = 1; i < stroke.length; i += 1) {
      length += Math.hypot(stroke[i].x - stroke[i - 1].x, stroke[i].y - stroke[i - 1].y);
    }
  }
  return length >= MIN_LENGTH;
}

export type AreaRect = { left: number; top: number; width: number; height: number };

function clamp(value: number, max: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.min(max, Math.max(0, value));
}

/** A pointer position on screen in box units, from the area's rectangle at that moment. */
export function toBoxPoint(clientX: number, clientY: number, rect: AreaRect): SignaturePoint {
  return {
    x: clamp(((clientX - rect.left) / rect.width) * BOX_WIDTH, BOX_WIDTH),
    y: clamp(((clientY - rect.top) / rect.height) * BOX_HEIGHT, BOX_HEIGHT),
  };
}

export type PadState = {
  drawing: SignatureDrawing;
  currentStroke: SignatureStroke;
  activePointer: number | null;
};

export function initialPad(drawing: SignatureDrawing = emptyDrawing()): PadState {
  return { drawing, currentStroke: [], activePointer: null };
}

export type PadEvent =
  | { type: "down"; pointerId: number; button: number; point: SignaturePoint }
  | { type: "move"; pointerId: number; point: SignaturePoint }
  | { type: "up"; pointerId: number }
  | { type: "cancel" };

/**
 * One pointer event. `locked` while the form loads or saves. `started` tells
 * the area to prevent the default action and capture the pointer.
 */
export function padStep(pad: PadState, event: PadEvent, locked = false): { pad: PadState; started: boolean } {
  switch (event.type) {
    case "down":
      if (locked || event.button !== 0 || pad.activePointer !== null || pad.drawing.strokes.length >= MAX_STROKES) {
        return { pad, started: false };
      }
      return { pad: { ...pad, activePointer: event.pointerId, currentStroke: [event.point] }, started: true };
    case "move":
      if (event.pointerId !== pad.activePointer) return { pad, started: false };
      if (pad.currentStroke.length + pointCount(pad.drawing.strokes) >= MAX_POINTS) return { pad, started: false };
      return { pad: { ...pad, currentStroke: [...pad.currentStroke, event.point] }, started: false };
    case "up": {
      if (event.pointerId !== pad.activePointer) return { pad, started: false };
      const keep = pad.currentStroke.length > 1;
      const drawing = keep ? { strokes: [...pad.drawing.strokes, pad.currentStroke] } : pad.drawing;
      return { pad: { drawing, currentStroke: [], activePointer: null }, started: false };
    }
    case "cancel":
      return { pad: { ...pad, currentStroke: [], activePointer: null }, started: false };
  }
}

/** The points of a stroke as the `points` of an SVG polyline. */
export function polylinePoints(stroke: SignatureStroke): string {
  return stroke.map((p) => `${p.x},${p.y}`).join(" ");
}

/** A plain copy to send: no reactive proxies, only the two coordinates. */
export function plainDrawing(drawing: SignatureDrawing): SignatureDrawing {
  return { strokes: drawing.strokes.map((stroke) => stroke.map(({ x, y }) => ({ x, y }))) };
}
