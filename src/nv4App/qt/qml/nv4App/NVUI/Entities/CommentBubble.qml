import QtQuick
import nv4App

// The bubble behind a comment: the comment fill, a thin brand border and
// round corners but the top-left one.
RoundedRectangle {
    color: Theme.colorBackgroundFieldComment
    borderWidth: 1
    borderColor: Theme.colorBrand
    topRightRadius: DpiSettings.scaling(8)
    bottomRightRadius: DpiSettings.scaling(8)
    bottomLeftRadius: DpiSettings.scaling(8)
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onColorChanged: requestPaint()
    onBorderColorChanged: requestPaint()
}
