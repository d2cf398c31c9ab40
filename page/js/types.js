/*
 * The records the page passes between its parts and to and from the native
 * side, named once for the type checker. Nothing here runs.
 */

/**
 * The configuration record, as stored and as the form shows it: its fields
 * are those of the program's defaults (contract.js).
 * @typedef {Omit<typeof import('./contract.js').contract.config.defaults, 'enabled'> &
 *   {enabled: Record<string, boolean>}} Config
 */

/**
 * What the native side pushes through nativeState.
 * @typedef {{active: boolean, config: any, hotkey?: string, mode?: string}} NativeState
 */

/**
 * A footer message: a text key and how it reads.
 * @typedef {{key: string, kind: string}} Notice
 */

/**
 * An owner broadcast as shown.
 * @typedef {{id: string, title: string, text: string}} Broadcast
 */

/**
 * The studio preferences: the cat's look, props, mood, reminders, notes,
 * and keys a newer page may have added.
 * @typedef {{
 *   breed: number, eyes: number, collar: number, bowlPalette: string,
 *   bowlSoft: number, bowlBright: number, tree: number, litter: number,
 *   showBowl: boolean, showTree: boolean, showLitter: boolean, mood: string,
 *   focus: boolean, water: boolean, waterMinutes: number, breaks: boolean,
 *   breakMinutes: number, notes: string[], [key: string]: any
 * }} Prefs
 */

/**
 * One 96 × 96 RGBA frame.
 * @typedef {Uint8ClampedArray} Frame
 */

/**
 * What the studio store holds: preferences, frames, and whether the 21st
 * frame is in use.
 * @typedef {{prefs: Prefs, frames: Frame[], useExtra: boolean}} StudioCopy
 */

/**
 * A field's range error: which rule and the bounds to show.
 * @typedef {{code: string, low: number, high: number}} RangeError_
 */

/**
 * A short message at the foot of the window: text, how it reads, and for
 * how long.
 * @typedef {(text: string, kind?: string, ms?: number) => void} Toast
 */

export {};
