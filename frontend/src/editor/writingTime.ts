// The active writing time: a key press starts a one-second ticker (if none runs) and restarts a
// five-second idle timer; when the idle timer fires the ticker stops, so pauses are not counted.
export const kIdleMs = 5000;
export const kTickMs = 1000;

export class WritingTimer {
  private seconds = 0;
  private ticker: ReturnType<typeof setInterval> | undefined;
  private idle: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly onChange: (seconds: number) => void = () => {}) {}

  get value(): number {
    return this.seconds;
  }

  keyPressed(): void {
    if (this.ticker === undefined) {
      this.ticker = setInterval(() => {
        this.seconds += 1;
        this.onChange(this.seconds);
      }, kTickMs);
    }
    clearTimeout(this.idle);
    this.idle = setTimeout(() => this.pause(), kIdleMs);
  }

  /** After a save that carried `sent` seconds: what was counted while it ran stays. */
  saved(sent: number): void {
    this.seconds = Math.max(0, this.seconds - sent);
    this.onChange(this.seconds);
  }

  stop(): void {
    this.pause();
    clearTimeout(this.idle);
    this.idle = undefined;
  }

  private pause(): void {
    clearInterval(this.ticker);
    this.ticker = undefined;
  }
}
