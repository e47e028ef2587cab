#pragma once

#include <QColor>
#include <QImage>

// The mean HSL lightness (0-255) of a screenshot, sampled on a 37-pixel grid: above 180
// is a light window, below 80 a dark one.
inline int averageLightness(const QImage& image)
{
    int sum = 0;
    int count = 0;
    for (int y = 5; y < image.height(); y += 37) {
        for (int x = 5; x < image.width(); x += 37) {
            sum += image.pixelColor(x, y).lightness();
            ++count;
        }
    }
    return count ? sum / count : -1;
}
