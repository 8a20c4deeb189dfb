export function meta() { return {name: 'Clock <&>', icon: 'clock', refresh: 60}; }
export function render(ctx) { return {title: ctx.now}; }