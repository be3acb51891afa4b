import QtQuick

// A painted rectangle with a radius of its own for each corner and an
// optional border stroked on its outline.
Canvas {
    property int topLeftRadius: 0
    property int topRightRadius: 0
    property int bottomLeftRadius: 0
    property int bottomRightRadius: 0
    property color color
    property int borderWidth: 0
    property color borderColor

    onPaint: {
        const ctx = getContext("2d")
        const w = width
        const h = height
        ctx.clearRect(0, 0, w, h)
        ctx.fillStyle = color
        ctx.beginPath()
        ctx.moveTo(topLeftRadius, 0)
        ctx.arcTo(0, 0, 0, topLeftRadius, topLeftRadius)
        ctx.lineTo(0, h - bottomLeftRadius)
        ctx.arcTo(0, h, bottomLeftRadius, h, bottomLeftRadius)
        ctx.lineTo(w - bottomRightRadius, h)
        ctx.arcTo(w, h, w, h - bottomRightRadius, bottomRightRadius)
        ctx.lineTo(w, topRightRadius)
        ctx.arcTo(w, 0, w - topRightRadius, 0, topRightRadius)
        ctx.closePath()
        ctx.fill()
        if (borderWidth > 0) {
            ctx.lineWidth = borderWidth
            ctx.strokeStyle = borderColor
            ctx.stroke()
        }
    }
}
