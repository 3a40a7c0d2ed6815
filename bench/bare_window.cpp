// A bare Qt Quick window with one text, built on its own: the yardstick for the
// application's first frame. Says "bare: ready" when its first frame is drawn.

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickView>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { width: 1320; height: 840; Text { text: \"Didid\" } }\n",
                      QUrl(QStringLiteral("qrc:/bare.qml")));
    view.setContent(component.url(), &component, component.create());
    view.show();
    bool said = false;
    QObject::connect(&view, &QQuickView::frameSwapped, [&] {
        if (said) return;
        said = true;
        std::fprintf(stderr, "bare: ready\n");
    });
    return app.exec();
}
