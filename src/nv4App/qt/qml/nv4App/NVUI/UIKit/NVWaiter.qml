import QtQuick
import nv4App

// The busy indicator: three arcs around one centre, the outer turning once,
// the middle twice and the inner three times per 1.5 s, while visible.
Canvas {
    id: _waiter

    property real angle: 0
    property color firstArcColor: Theme.colorBrandDark
    property color secondArcColor: Theme.colorBrand
    property color thirdArcColor: Theme.colorBrandLight

    width: 120
    height: 120

    onAngleChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.fillStyle = "transparent"
        ctx.fillRect(0, 0, width, height)
        const cx = width * 0.5
        const cy = height * 0.5
        const lineWidth = height * 0.04
        const a = angle * Math.PI / 180
        const length = 3 * 3.14 / 2
        const radius = (height - lineWidth) / 2
        ctx.lineWidth = lineWidth
        ctx.lineCap = "square"
        const arcs = [[firstArcColor, radius, a], [secondArcColor, radius - height * 0.09, 2 * a],
                      [thirdArcColor, radius - height * 0.19, 3 * a]]
        for (const [color, r, start] of arcs) {
            ctx.beginPath()
            ctx.strokeStyle = color
            ctx.arc(cx, cy, r, start, start + length, false)
            ctx.stroke()
        }
    }

    NumberAnimation on angle {
        from: 0
        to: 360
        duration: 1500
        loops: Animation.Infinite
        easing.type: Easing.Linear
        running: _waiter.visible
    }
}
