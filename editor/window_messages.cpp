/*
 * Carries messages and function calls between threads on top of Qt's event queue. A sender wraps
 * the message in an event; the target's event() passes it to DeliverWindowMessage, which runs
 * WndProc and, for a sent message, stores the result and signals the waiting sender. Both sides
 * share ownership of the reply, so it survives a sender that stops waiting.
 */
#include "editor/window_messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace vantor {

TWindowMessageEvent::TWindowMessageEvent(const TWindowMessage& m, std::shared_ptr<TMessageReply> reply)
    : QEvent(EventType()), Msg(m), Reply(std::move(reply)) {}

QEvent::Type TWindowMessageEvent::EventType() {
    // Registered once on first use; later calls return the same number, by which
    // DeliverWindowMessage recognises these events before its cast.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool TWindowMessageTarget::DeliverWindowMessage(QEvent* e) {
    if (e->type() != TWindowMessageEvent::EventType()) return false;
    auto* m = static_cast<TWindowMessageEvent*>(e);
    std::intptr_t lParam = m->Msg.LParam;
    // A rectangle passed by address points into the reply, which outlives
    // the handling whatever the sender does meanwhile.
    if (m->Reply && m->Reply->PassRect) lParam = reinterpret_cast<std::intptr_t>(&m->Reply->Rect);
    std::intptr_t result = WndProc(m->Msg.Message, m->Msg.WParam, lParam);
    if (m->Reply) {
        m->Reply->Result = result;
        // Signalled last, because the sender reads Result and Rect as soon as it wakes.
        m->Reply->Done.Set();
    }
    return true;
}

void PostWindowMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!target) return;
    TWindowMessage m{message, wParam, lParam, 0, 0};
    QCoreApplication::postEvent(target, new TWindowMessageEvent(m, nullptr));
}

std::intptr_t SendWindowMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                platform::Event* abandon, QRect* rect) {
    if (!target) return 0;
    auto reply = std::make_shared<TMessageReply>();
    TWindowMessage m{message, wParam, lParam, 0, 0};
    if (rect) {
        reply->Rect = *rect;
        reply->PassRect = true;
    }
    // Posting and then waiting on the target's own thread would block the very thread that has to
    // handle the message, so it is delivered directly.
    if (QThread::currentThread() == target->thread()) {
        TWindowMessageEvent e(m, reply);
        QCoreApplication::sendEvent(target, &e);
    } else {
        QCoreApplication::postEvent(target, new TWindowMessageEvent(m, reply));
        if (abandon) {
            if (platform::WaitForAny({reply->Done, *abandon}, platform::kInfinite) != 0) return 0;
        } else {
            reply->Done.Wait();
        }
    }
    // Still unset if the target's event() did not pass the message on; the caller's rect then
    // stays as it was.
    if (!reply->Done.IsSet()) return 0;
    if (rect) *rect = reply->Rect;
    return reply->Result;
}

bool RunOnThreadOf(QObject* context, std::function<void()> fn, platform::Event* abandon) {
    if (!context) return false;
    if (QThread::currentThread() == context->thread()) {
        fn();
        return true;
    }
    auto done = std::make_shared<platform::Event>(platform::EventReset::Manual);
    QMetaObject::invokeMethod(
        context,
        [fn = std::move(fn), done] {
            fn();
            done->Set();
        },
        Qt::QueuedConnection);
    // Giving up leaves fn queued, so whatever it captures must stay valid after this returns.
    if (abandon) return platform::WaitForAny({*done, *abandon}, platform::kInfinite) == 0;
    return done->Wait();
}

void PostToThreadOf(QObject* context, std::function<void()> fn) {
    if (!context) return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

}  // namespace vantor
