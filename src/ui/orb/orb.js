// The orb: a glowing sphere inside a circle that fills the view. The program calls
// quillSetLevels(user, agent), quillSetActivity(activity) and quillSetTheme(name). The page draws
// only when something changed: a change starts a short run of animation frames that eases the
// drawn values toward the new ones and stops once they have settled, so an orb at rest costs
// nothing.
"use strict";

(function () {
    const canvas = document.getElementById("orb");
    const context = canvas.getContext("2d");

    // Colours of each look: the sphere's body from its lit side to its rim, the microphone's
    // glow, the agent's glow, the activity ring and the highlight.
    const looks = {
        dark: {
            light: [86, 98, 160], body: [30, 34, 72], rim: [10, 11, 26],
            user: [72, 196, 255], agent: [176, 112, 255], ring: [255, 196, 120], shine: 0.22,
        },
        light: {
            light: [236, 240, 255], body: [178, 190, 236], rim: [112, 124, 190],
            user: [0, 140, 230], agent: [132, 72, 230], ring: [236, 140, 40], shine: 0.55,
        },
    };

    // What the program asked for last (read back by the tests), what is drawn, and the frame
    // loop's state.
    const inputs = { user: 0, agent: 0, activity: 0, theme: "dark" };
    const shown = { user: 0, agent: 0, activity: 0 };
    let frameRequest = 0;
    let lastFrameTime = 0;
    let framesDrawn = 0;
    let themed = false;
    const minimumFrameTime = 1000 / 30 - 4;

    function level(value) {
        const number = Number(value);
        if (!Number.isFinite(number) || number <= 0) return 0;
        return number >= 1 ? 1 : number;
    }

    function rgba(colour, alpha) {
        return "rgba(" + colour[0] + "," + colour[1] + "," + colour[2] + "," + alpha + ")";
    }

    function mix(a, b, t) {
        return [0, 1, 2].map((i) => Math.round(a[i] + (b[i] - a[i]) * t));
    }

    function fitCanvas() {
        const ratio = window.devicePixelRatio || 1;
        const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
        const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
        }
    }

    function draw() {
        framesDrawn += 1;
        const look = looks[inputs.theme] || looks.dark;
        const width = canvas.width;
        const height = canvas.height;
        const radius = Math.min(width, height) / 2;
        const x = width / 2;
        const y = height / 2;
        const energy = Math.max(shown.user, shown.agent);
        const speaking = shown.agent / (shown.user + shown.agent || 1);

        context.clearRect(0, 0, width, height);
        // Nothing until the program has said which look: the view fades the page in over an
        // orb of its own, and a wrong look would flash.
        if (!themed || radius < 1) return;
        context.save();
        context.beginPath();
        context.arc(x, y, radius, 0, 2 * Math.PI);
        context.clip();

        // The sphere, lit from the upper left.
        const body = context.createRadialGradient(x - radius * 0.35, y - radius * 0.4, radius * 0.05,
                                                  x, y, radius);
        body.addColorStop(0, rgba(look.light, 1));
        body.addColorStop(0.55, rgba(look.body, 1));
        body.addColorStop(1, rgba(look.rim, 1));
        context.fillStyle = body;
        context.fillRect(0, 0, width, height);

        // The glow of whoever is talking: larger and brighter with the level.
        const glowColour = mix(look.user, look.agent, speaking);
        const glowRadius = radius * (0.5 + 0.5 * energy);
        const glow = context.createRadialGradient(x, y, 0, x, y, glowRadius);
        glow.addColorStop(0, rgba(glowColour, 0.35 + 0.6 * energy));
        glow.addColorStop(0.6, rgba(glowColour, 0.12 + 0.3 * energy));
        glow.addColorStop(1, rgba(glowColour, 0));
        context.fillStyle = glow;
        context.fillRect(0, 0, width, height);

        // Activity: a warm ring that brightens along the rim.
        if (shown.activity > 0.001) {
            const ring = context.createRadialGradient(x, y, radius * 0.7, x, y, radius);
            ring.addColorStop(0, rgba(look.ring, 0));
            ring.addColorStop(0.8, rgba(look.ring, 0.5 * shown.activity));
            ring.addColorStop(1, rgba(look.ring, 0.15 * shown.activity));
            context.fillStyle = ring;
            context.fillRect(0, 0, width, height);
        }

        // The highlight.
        const shine = context.createRadialGradient(x - radius * 0.38, y - radius * 0.45, 0,
                                                   x - radius * 0.38, y - radius * 0.45, radius * 0.5);
        shine.addColorStop(0, "rgba(255,255,255," + look.shine + ")");
        shine.addColorStop(1, "rgba(255,255,255,0)");
        context.fillStyle = shine;
        context.fillRect(0, 0, width, height);
        context.restore();
    }

    function settled() {
        return ["user", "agent", "activity"].every((key) => Math.abs(shown[key] - inputs[key]) < 0.002);
    }

    // One animation frame: ease toward the inputs (about 90% of the way in 0.2 s, whatever the
    // frame rate), draw, and ask for another frame only while something still moves.
    function step(time) {
        frameRequest = 0;
        // The inputs change at most 30 times a second: drawing faster than that would cost
        // frames without showing more.
        if (lastFrameTime && time - lastFrameTime < minimumFrameTime) {
            frameRequest = window.requestAnimationFrame(step);
            return;
        }
        const seconds = lastFrameTime ? Math.min(0.1, (time - lastFrameTime) / 1000) : 1 / 30;
        lastFrameTime = time;
        const follow = 1 - Math.exp(-seconds / 0.08);
        for (const key of ["user", "agent", "activity"])
            shown[key] += (inputs[key] - shown[key]) * follow;
        if (settled()) {
            Object.assign(shown, { user: inputs.user, agent: inputs.agent, activity: inputs.activity });
            lastFrameTime = 0;
        } else {
            frameRequest = window.requestAnimationFrame(step);
        }
        draw();
    }

    function changed() {
        if (!themed) {
            // The first values after loading are shown as they are, with the first look.
            Object.assign(shown, { user: inputs.user, agent: inputs.agent, activity: inputs.activity });
            return;
        }
        if (!frameRequest && !settled()) frameRequest = window.requestAnimationFrame(step);
    }

    window.quillSetLevels = function (user, agent) {
        inputs.user = level(user);
        inputs.agent = level(agent);
        changed();
    };

    window.quillSetActivity = function (activity) {
        inputs.activity = level(activity);
        changed();
    };

    window.quillSetTheme = function (name) {
        const theme = name === "light" ? "light" : "dark";
        if (theme === inputs.theme && themed) return;
        inputs.theme = theme;
        themed = true;
        // A new look needs one frame, not an animation.
        if (!frameRequest) draw();
    };

    // For the program's tests: what the page was told last and whether it is animating.
    window.quillOrb = {
        get inputs() { return Object.assign({}, inputs); },
        get animating() { return frameRequest !== 0; },
        get framesDrawn() { return framesDrawn; },
    };

    window.addEventListener("resize", () => {
        fitCanvas();
        draw();
    });
    fitCanvas();
    draw();
})();
