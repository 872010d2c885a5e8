// MetaShapes: the curved shapes of the metafile records as polygons in
// logical coordinates: ellipses, arcs (with their chord and pie closings),
// rounded rectangles and Bezier curves.
#pragma once

#include <vector>

#include "platform/metafile/MetaCanvas.h"

namespace plat {

// Segments for a full turn of an ellipse whose larger radius is Radius
// output pixels: enough that the polygon stays within a fraction of a pixel.
int SegmentsFor(double Radius);

// The ellipse inside the box (L, T)-(R, B), closed.
TMetaFigure EllipseFigure(double L, double T, double R, double B, int Segments);

enum class TArcClose { Open, Chord, Pie };
// The arc of the ellipse inside the box from the ray towards Start to the ray
// towards End, counter-clockwise as seen on the page (Clockwise: the other
// way). Equal rays give the whole ellipse.
TMetaFigure ArcFigure(double L, double T, double R, double B, TMetaPoint Start, TMetaPoint End, bool Clockwise,
                      TArcClose Close, int Segments);

// The box with its corners rounded by ellipses of CornerW x CornerH.
TMetaFigure RoundRectFigure(double L, double T, double R, double B, double CornerW, double CornerH, int Segments);

// The rectangle's four corners, closed.
TMetaFigure RectFigure(double L, double T, double R, double B);

// Appends the cubic Bezier curve From, C1, C2, To (From not included).
void AppendBezier(std::vector<TMetaPoint>& Out, TMetaPoint From, TMetaPoint C1, TMetaPoint C2, TMetaPoint To);

}  // namespace plat
