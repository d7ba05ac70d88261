#pragma once

// Where the scrolling line along the bottom of the editor stands: its left edge in twips,
// relative to the black strip that holds it. It moves 25 twips to the left on every tick; once
// it is wholly out of sight on the left it re-enters at the strip's right edge.

struct TickerPosition
{
    static constexpr float Step = 25;
    static constexpr float OutOfSight = -3900; // the 3840-twip caption has left the strip
    static constexpr float Restart = 5200;

    float left = 0;

    void advance()
    {
        if (left <= OutOfSight)
            left = Restart;
        left -= Step;
    }
};
