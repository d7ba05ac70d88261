#pragma once

// Where the scrolling line along the bottom of the editor stands: its left edge in twips,
// relative to the black strip that holds it. It moves 25 twips to the left on every tick; once
// it is wholly out of sight on the left it re-enters at the strip's right edge.

struct TickerPosition
{
    static constexpr float Step = 25;
    static constexpr float OutOfSight = -3900; // the 3840-twip caption has left the strip
    static constexpr float Restart = 5200;
    // Ticks from one re-entry to the next.
    static constexpr long long Cycle = static_cast<long long>((Restart - OutOfSight) / Step);

    float left = 0;

    void advance()
    {
        if (left <= OutOfSight)
            left = Restart;
        left -= Step;
    }

    // Where it stands after the given number of ticks, missed ones counted at once: from any
    // place in the strip it re-enters within two cycles, after which every cycle brings it back
    // where it was, so a long spell costs no more than a short one.
    void advance(long long ticks)
    {
        if (ticks > 2 * Cycle)
            ticks = 2 * Cycle + (ticks - 2 * Cycle) % Cycle;
        for (long long i = 0; i < ticks; ++i)
            advance();
    }
};
