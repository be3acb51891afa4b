#pragma once

// The main window's geometry as the window reports it once it has been
// created: size in pixels, the screen's density in dots per inch and the
// screen orientation (Qt::ScreenOrientation as an integer).
struct WindowSize
{
    double width = 0;
    double height = 0;
    double dpi = 0;
    int orientation = 0;
};
