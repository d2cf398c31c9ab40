// What the page adds to window (the native side's way in, and TaviPage for
// the page's tests) and what the native side adds (webkit.messageHandlers).
interface Window {
  webkit?: { messageHandlers?: Record<string, { postMessage(message: string): void }> };
  TaviRPC: { resolve(id: number, value: unknown): boolean; pendingCount(): number };
  nativeState(s: unknown): void;
  saveFailed(): void;
  supportFailed(url: unknown): void;
  pixelReceive(p: unknown): void;
  pixelSaved(ok: unknown): void;
  pixelImport(text: unknown): void;
  pageHandOff(): void;
  pageRestore(text: string): void;
  TaviPage: Record<string, unknown>;
}
