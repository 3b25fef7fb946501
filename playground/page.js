// The playground page: an editor for a few source files kept in the
// browser's storage, the options of the command line, and the tool-chain's
// own programs (one WebAssembly module, run in a worker) to assemble, list,
// run and test what is typed. Every output is read from the module's files
// and can be downloaded as it is. Nothing is fetched once the page is up.
'use strict';

const STORAGE_KEY = 'quarn-playground';
const VERSIONS = ['1.1K', '1.6K', '1.8K', '2.0V'];
// Outputs that other sources read: kept among the files, like a source.
const KEPT_OUTPUT = /\.exp$/;
const MESSAGE_LINE = /^(.+?):(\d+): (error|warning|note): /;
const RAM_LINE = /^(.+?) <[^>]+>: (ERROR|WARNING): /;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

const data = JSON.parse(document.getElementById('quarn-data').textContent);
const $ = (id) => document.getElementById(id);

// --- The files: sources by path, the options of each, the current one.
let state = loadState();
// Everything the last runs made, by path: program files, listings ... .
let made = {};
let lastResult = null;
let runCount = 0;
let busy = true;

function exampleFiles() {
    return Object.assign({}, data.examples);
}

function loadState() {
    try {
        const stored = JSON.parse(localStorage.getItem(STORAGE_KEY));
        if (stored && stored.files && Object.keys(stored.files).length)
            return stored;
    } catch (error) {
        // a damaged entry: start again from the examples
    }
    // The smallest example first, the one the README begins with.
    const files = exampleFiles();
    const first = 'minimal.asm' in files ? 'minimal.asm' : Object.keys(files).sort()[0] || 'new.asm';
    return {files, options: {}, current: first};
}

let saveTimer = null;
function saveState() {
    clearTimeout(saveTimer);
    saveTimer = null;
    try {
        localStorage.setItem(STORAGE_KEY, JSON.stringify(state));
    } catch (error) {
        setStatus('The files could not be saved in the browser: ' + error);
    }
}

function saveSoon() {
    if (!saveTimer)
        saveTimer = setTimeout(saveState, 300);
}

window.addEventListener('beforeunload', () => { if (saveTimer) saveState(); });

function dirname(path) {
    const at = path.lastIndexOf('/');
    return at < 0 ? '' : path.slice(0, at);
}

function basename(path) {
    return path.slice(path.lastIndexOf('/') + 1);
}

// A path below the project as a message names it, from the directory the
// program ran in; null when it leads outside.
function joinPath(directory, name) {
    const parts = directory ? directory.split('/') : [];
    if (name.startsWith('/'))
        return null;
    for (const part of name.split('/')) {
        if (part === '' || part === '.')
            continue;
        if (part === '..') {
            if (!parts.length)
                return null;
            parts.pop();
        } else {
            parts.push(part);
        }
    }
    return parts.join('/');
}

// --- Options: those of a file's own command line in its opening comment
// ("quarn minimal.asm -n MINIMAL", "zsim minimal_test.asm -v any --test"),
// until the user changes them.
function commandOfHeader(text, program, name) {
    for (const line of text.split('\n')) {
        if (!line.startsWith(';'))
            break;
        const match = line.match(new RegExp('^;\\s*' + program + '\\s+(\\S+)(.*)$'));
        if (match && match[1] === name)
            return match[2].split(/\s{2,}/)[0].trim().split(/\s+/).filter(Boolean);
    }
    return null;
}

function defaultOptions(path) {
    const text = state.files[path] || '';
    const options = {versions: VERSIONS.slice(), any: false, name: '', t: false, j: false,
                     defines: '', layout: 'two-column', numbered: false, runVersion: 'ANY',
                     start: '', set: '', dump: '', text: '', screen: false, screenAt: '',
                     limit: ''};
    const defines = [];
    const quarn = commandOfHeader(text, 'quarn', basename(path)) || [];
    for (let i = 0; i < quarn.length; ++i) {
        const word = quarn[i];
        if (word === '-v' && i + 1 < quarn.length) {
            const versions = quarn[++i].split(',');
            options.any = versions.some((v) => v.toLowerCase() === 'any');
            options.versions = options.any ? [] : VERSIONS.filter((v) => versions.includes(v));
            if (options.versions.length === 1)
                options.runVersion = options.versions[0];
        } else if (word === '-n' && i + 1 < quarn.length) {
            options.name = quarn[++i];
        } else if (word === '-t' || word === '-j') {
            options[word[1]] = true;
        } else if (word === '-D' && i + 1 < quarn.length) {
            defines.push(quarn[++i]);
        }
    }
    options.defines = defines.join(' ');
    const zsim = commandOfHeader(text, 'zsim', basename(path)) || [];
    for (let i = 0; i < zsim.length; ++i) {
        if (zsim[i] === '-v' && i + 1 < zsim.length) {
            const version = zsim[++i];
            options.runVersion = version.toLowerCase() === 'any' ? 'ANY' : version;
        }
    }
    return options;
}

function optionsOf(path) {
    if (!state.options[path])
        state.options[path] = defaultOptions(path);
    return state.options[path];
}

function showOptions() {
    const o = optionsOf(state.current);
    for (const version of VERSIONS) {
        const box = document.querySelector(`[data-version="${version}"]`);
        box.checked = o.versions.includes(version);
        box.disabled = o.any;
    }
    $('v-any').checked = o.any;
    $('opt-name').value = o.name;
    $('opt-t').checked = o.t;
    $('opt-j').checked = o.j;
    $('opt-defines').value = o.defines;
    $('lister-layout').value = o.layout;
    $('lister-n').checked = o.numbered;
    $('run-version').value = o.runVersion;
    $('run-start').value = o.start;
    $('run-set').value = o.set;
    $('run-dump').value = o.dump;
    $('run-text').value = o.text;
    $('run-screen').checked = o.screen;
    $('run-screen-at').value = o.screenAt;
    $('run-limit').value = o.limit;
}

function readOptions() {
    const o = optionsOf(state.current);
    o.any = $('v-any').checked;
    o.versions = o.any ? [] : VERSIONS.filter((v) => document.querySelector(`[data-version="${v}"]`).checked);
    o.name = $('opt-name').value.trim();
    o.t = $('opt-t').checked;
    o.j = $('opt-j').checked;
    o.defines = $('opt-defines').value.trim();
    o.layout = $('lister-layout').value;
    o.numbered = $('lister-n').checked;
    o.runVersion = $('run-version').value;
    o.start = $('run-start').value.trim();
    o.set = $('run-set').value.trim();
    o.dump = $('run-dump').value.trim();
    o.text = $('run-text').value.trim();
    o.screen = $('run-screen').checked;
    o.screenAt = $('run-screen-at').value.trim();
    o.limit = $('run-limit').value.trim();
    for (const version of VERSIONS)
        document.querySelector(`[data-version="${version}"]`).disabled = o.any;
    saveSoon();
    return o;
}

function words(text) {
    return text.split(/[\s,]+/).filter(Boolean);
}

// quarn's command line for a file with its options: the one the desktop runs.
function quarnArguments(path, o) {
    const args = ['quarn', basename(path)];
    if (o.any)
        args.push('-v', 'any');
    else if (o.versions.length && o.versions.length < VERSIONS.length)
        args.push('-v', o.versions.join(','));
    if (o.name)
        args.push('-n', o.name);
    if (o.t)
        args.push('-t');
    if (o.j)
        args.push('-j');
    for (const define of words(o.defines))
        args.push('-D', define);
    return args;
}

function zsimArguments(path, o, test) {
    const args = ['zsim', basename(path), '-v', o.runVersion];
    for (const define of words(o.defines))
        args.push('-D', define);
    if (test) {
        args.push('--test');
    } else {
        if (o.start)
            args.push('--start', o.start);
        for (const assignment of words(o.set))
            args.push('--set', assignment);
        if (o.dump)
            args.push('--dump', o.dump);
        if (o.text)
            args.push('--text', o.text);
        if (o.screen)
            args.push('--screen', o.screenAt ? 'screen.png:' + o.screenAt : 'screen.png');
    }
    if (o.limit)
        args.push('--limit', o.limit);
    return args;
}

// A command line as a shell would take it back.
function shellLine(args) {
    return args.map((a) => /^[\w.,:=+\/@%-]+$/.test(a) ? a : "'" + a.replace(/'/g, "'\\''") + "'").join(' ');
}

// --- The worker that runs the module.
let worker = null;
let workerReady = null;
let workerFailed = false;
let moduleBytes = null;
let moduleGlue = null;
const pending = new Map();
let nextRun = 1;

function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i)
        bytes[i] = binary.charCodeAt(i);
    return bytes;
}

async function loadModule() {
    const inline = document.getElementById('quarn-module-wasm');
    if (inline) {
        moduleBytes = decodeBase64(inline.textContent.trim());
        moduleGlue = document.getElementById('quarn-module-js').textContent;
        return;
    }
    // The variant that loads the module's two files from beside the page.
    if (location.protocol === 'file:')
        throw new Error('this page loads its module from a web server; from disk, open quarn-playground.html');
    const [glue, wasm] = await Promise.all([
        fetch('quarn-toolchain.js').then((r) => { if (!r.ok) throw new Error('quarn-toolchain.js: ' + r.status); return r.text(); }),
        fetch('quarn-toolchain.wasm').then((r) => { if (!r.ok) throw new Error('quarn-toolchain.wasm: ' + r.status); return r.arrayBuffer(); }),
    ]);
    moduleGlue = glue;
    moduleBytes = new Uint8Array(wasm);
}

function startWorker() {
    const source = moduleGlue + '\n' + document.getElementById('quarn-worker').textContent;
    const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
    worker = new Worker(url);
    workerFailed = false;
    URL.revokeObjectURL(url);
    workerReady = new Promise((resolve, reject) => {
        worker.onmessage = (event) => {
            const message = event.data;
            if (message.type === 'ready') {
                resolve();
            } else if (message.type === 'failed') {
                reject(new Error(message.error));
            } else if (message.type === 'result') {
                const waiting = pending.get(message.id);
                pending.delete(message.id);
                if (waiting)
                    waiting.resolve(message);
            }
        };
        // A worker that fails (its memory gone, say) ends the runs it had;
        // the next run starts another.
        worker.onerror = (event) => {
            const error = new Error(event.message || 'the worker failed');
            workerFailed = true;
            reject(error);
            for (const waiting of pending.values())
                waiting.reject(error);
            pending.clear();
        };
    });
    worker.postMessage({type: 'init', wasm: moduleBytes.slice().buffer, checkInclude: data.checkInclude});
    return workerReady;
}

function stopWorker() {
    worker.terminate();
    for (const waiting of pending.values())
        waiting.reject(new Error('stopped'));
    pending.clear();
    startWorker();
}

// The files a run gets: the sources as UTF-8 and what earlier runs made.
function runFiles() {
    const files = {};
    for (const [path, bytes] of Object.entries(made))
        files[path] = bytes;
    for (const [path, text] of Object.entries(state.files))
        files[path] = encoder.encode(text);
    return files;
}

async function runProgram(args, cwd, files) {
    if (workerFailed)
        startWorker();
    await workerReady;
    const id = nextRun++;
    const started = performance.now();
    const result = await new Promise((resolve, reject) => {
        pending.set(id, {resolve, reject});
        worker.postMessage({type: 'run', id, args, cwd, files});
    });
    result.args = args;
    result.cwd = cwd;
    result.elapsed = performance.now() - started;
    result.stdoutText = decoder.decode(result.stdout);
    result.stderrText = decoder.decode(result.stderr);
    return result;
}

// --- The editor: a text area over its coloured copy, with line numbers.
const grammar = data.grammar.patterns.map((pattern) => {
    let source = pattern.match;
    let flags = 'g';
    if (source.startsWith('(?i)')) {
        source = source.slice(4);
        flags += 'i';
    }
    return {re: new RegExp(source, flags), className: classOfScope(pattern.name)};
});

function classOfScope(scope) {
    const table = [
        ['comment', 't-comment'], ['string', 't-string'], ['entity.name.label', 't-label'],
        ['keyword.control.directive', 't-directive'], ['keyword.mnemonic', 't-mnemonic'],
        ['variable.language.register', 't-register'], ['variable.language.condition', 't-condition'],
        ['constant.numeric', 't-number'], ['variable.language.location-counter', 't-number'],
        ['keyword.operator', 't-operator'], ['support.function', 't-function'],
    ];
    for (const [prefix, className] of table)
        if (scope.startsWith(prefix))
            return className;
    return '';
}

function escapeHtml(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// One line coloured as the grammar scopes it: at each place the earliest
// match of any pattern, the first pattern where two begin together.
function colourLine(line) {
    let html = '';
    let at = 0;
    while (at < line.length) {
        let best = null;
        for (const pattern of grammar) {
            pattern.re.lastIndex = at;
            const match = pattern.re.exec(line);
            if (match && match[0].length && (!best || match.index < best.index))
                best = {index: match.index, text: match[0], className: pattern.className};
        }
        if (!best)
            break;
        html += escapeHtml(line.slice(at, best.index)) +
                `<span class="${best.className}">${escapeHtml(best.text)}</span>`;
        at = best.index + best.text.length;
    }
    return html + escapeHtml(line.slice(at));
}

let markedLine = 0;

function paintEditor() {
    const text = $('source').value;
    const lines = text.split('\n');
    $('highlight').innerHTML = lines.map((line, i) => {
        const html = colourLine(line);
        return i + 1 === markedLine ? `<span class="marked">${html || ' '}</span>` : html;
    }).join('\n') + '\n';
    let numbers = '';
    for (let i = 1; i <= lines.length; ++i)
        numbers += (i === markedLine ? `<span class="marked">${i}</span>` : i) + '\n';
    $('gutter').innerHTML = numbers;
    syncScroll();
}

function syncScroll() {
    const source = $('source');
    $('highlight').scrollTop = source.scrollTop;
    $('highlight').scrollLeft = source.scrollLeft;
    $('gutter').scrollTop = source.scrollTop;
}

function openFile(path) {
    if (!(path in state.files))
        return false;
    state.current = path;
    markedLine = 0;
    $('source').value = state.files[path];
    $('current-file').textContent = path;
    $('source').scrollTop = 0;
    showFiles();
    showOptions();
    paintEditor();
    saveSoon();
    return true;
}

// Puts the caret on a line of a file, selected, and in view.
function goToLine(path, line) {
    if (path !== state.current && !openFile(path))
        return;
    const source = $('source');
    const lines = source.value.split('\n');
    const index = Math.max(1, Math.min(line, lines.length)) - 1;
    let start = 0;
    for (let i = 0; i < index; ++i)
        start += lines[i].length + 1;
    markedLine = index + 1;
    source.focus();
    source.setSelectionRange(start, start + lines[index].length);
    const lineHeight = parseFloat(getComputedStyle(source).lineHeight) || 18;
    source.scrollTop = Math.max(0, index * lineHeight - source.clientHeight / 3);
    paintEditor();
}

function showFiles() {
    const list = $('files');
    list.textContent = '';
    for (const path of Object.keys(state.files).sort()) {
        const item = document.createElement('li');
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = path;
        button.dataset.path = path;
        if (KEPT_OUTPUT.test(path))
            button.classList.add('generated');
        button.setAttribute('aria-current', path === state.current ? 'true' : 'false');
        button.addEventListener('click', () => openFile(path));
        item.appendChild(button);
        list.appendChild(item);
    }
}

// --- Results.
function setStatus(text) {
    $('status').textContent = text;
}

function setBusy(value) {
    busy = value;
    document.body.dataset.busy = value ? 'true' : 'false';
    for (const id of ['assemble', 'run', 'test'])
        $(id).disabled = value;
    $('stop').disabled = !value;
}

function showTab(name) {
    for (const button of document.querySelectorAll('#tabs [role="tab"]'))
        button.setAttribute('aria-selected', button.dataset.tab === name ? 'true' : 'false');
    for (const tab of document.querySelectorAll('.tab'))
        tab.hidden = tab.id !== 'tab-' + name;
}

// Messages on standard error, each "FILE:LINE: ..." a link to its line;
// notes stand under the message they belong to.
function showMessages(list, text, cwd) {
    list.textContent = '';
    for (const line of text.split('\n')) {
        if (!line)
            continue;
        const item = document.createElement('li');
        const match = line.match(MESSAGE_LINE);
        const ram = !match && line.match(RAM_LINE);
        if (match) {
            item.className = match[3];
            const path = joinPath(cwd, match[1]);
            const place = match[1] + ':' + match[2];
            if (path !== null && path in state.files) {
                const link = document.createElement('a');
                link.href = '#';
                link.textContent = place;
                link.dataset.file = path;
                link.dataset.line = match[2];
                link.addEventListener('click', (event) => {
                    event.preventDefault();
                    goToLine(path, Number(match[2]));
                });
                item.appendChild(link);
                item.appendChild(document.createTextNode(line.slice(place.length)));
            } else {
                item.textContent = line;
            }
        } else {
            item.className = ram ? ram[2].toLowerCase() : kindOfLine(line);
            item.textContent = line;
        }
        list.appendChild(item);
    }
}

// A line of standard error that is not about a line of a source: quarn's
// progress and summary lines (" * ..."), a message about a file, a note.
function kindOfLine(line) {
    if (line.startsWith(' * Version '))
        return 'summary';
    if (line.startsWith(' * '))
        return 'progress';
    if (/: note: /.test(line))
        return 'note';
    if (/\b(warning|WARNING)\b/.test(line))
        return 'warning';
    return 'error';
}

// The summary lines of quarn's sets of outputs, on their own above the messages.
function showSummary(text) {
    $('summary').textContent = text.split('\n').filter((line) => line.startsWith(' * Version ')).join('\n');
}

// Bytes as text for showing: a NUL or another control byte shows as its
// picture, so that nothing is lost from view.
function visibleText(bytes) {
    return decoder.decode(bytes).replace(/[\x00-\x08\x0b\x0c\x0e-\x1f]/g,
                                         (c) => String.fromCharCode(0x2400 + c.charCodeAt(0)));
}

let downloadUrls = [];

// A link for each file written. The file's blob gets its URL when the link
// is first used, and the URLs of earlier links are let go after the new
// ones are shown: making a URL costs a round trip to the browser, far more
// than a small run.
function showDownloads(outputs) {
    const old = downloadUrls;
    downloadUrls = [];
    setTimeout(() => old.forEach((url) => URL.revokeObjectURL(url)));
    const list = $('downloads');
    list.textContent = '';
    const paths = Object.keys(outputs).sort();
    if (!paths.length)
        list.textContent = 'Nothing was written.';
    for (const path of paths) {
        const item = document.createElement('li');
        const link = document.createElement('a');
        link.href = '#';
        const giveUrl = () => {
            if (link.href.endsWith('#')) {
                link.href = URL.createObjectURL(new Blob([outputs[path]], {type: 'application/octet-stream'}));
                downloadUrls.push(link.href);
            }
        };
        link.addEventListener('pointerdown', giveUrl);
        link.addEventListener('focus', giveUrl);
        link.addEventListener('click', giveUrl);
        link.download = basename(path);
        link.textContent = path;
        const size = document.createElement('span');
        size.className = 'size';
        size.textContent = ` (${outputs[path].length} bytes)`;
        item.appendChild(link);
        item.appendChild(size);
        list.appendChild(item);
    }
}

function showListings(outputs) {
    const choice = $('listing-choice');
    choice.textContent = '';
    const listings = Object.keys(outputs).filter((p) => p.endsWith('.lst')).sort();
    for (const path of listings) {
        const option = document.createElement('option');
        option.value = path;
        option.textContent = path;
        choice.appendChild(option);
    }
    choice.hidden = listings.length < 2;
    const show = () => {
        $('listing').textContent = choice.value ? visibleText(outputs[choice.value]) : '';
    };
    choice.onchange = show;
    show();
}

function resultOf(kind, runs, outputs) {
    return {
        kind,
        commands: runs.map((r) => ({args: r.args, cwd: r.cwd, status: r.status, stdout: r.stdoutText,
                                    stderr: r.stderrText, milliseconds: r.milliseconds,
                                    phases: r.phases})),
        outputs,
        modes: Object.assign({}, ...runs.map((r) => r.modes)),
    };
}

function keepOutputs(outputs) {
    for (const [path, bytes] of Object.entries(outputs)) {
        if (KEPT_OUTPUT.test(path)) {
            state.files[path] = decoder.decode(bytes);
            delete made[path];
        } else {
            made[path] = bytes;
        }
    }
    showFiles();
    saveSoon();
}

async function assemble() {
    if (busy)
        return;
    readOptions();
    state.files[state.current] = $('source').value;
    const path = state.current;
    const cwd = dirname(path);
    const prefix = cwd ? cwd + '/' : '';
    const o = optionsOf(path);
    const args = quarnArguments(path, o);
    setBusy(true);
    setStatus('Assembling ' + path + '…');
    $('command').textContent = shellLine(args);
    const started = performance.now();
    try {
        const files = runFiles();
        const main = await runProgram(args, cwd, files);
        const runs = [main];
        const outputs = Object.assign({}, main.outputs);
        const programs = Object.keys(main.outputs).filter((p) => p.endsWith('.prg')).sort();
        const stem = basename(path).replace(/\.[^.]*$/, '') || basename(path);
        let listerText = '';
        let listerHtml = '';
        if (main.status === 0) {
            // The raw images come from a run of their own with -r, on the
            // files as they were; only the images are taken from it. lister
            // lists the program files made. The three run side by side.
            const withPrograms = Object.assign({}, files, main.outputs);
            const names = programs.map((p) => p.slice(prefix.length));
            // Several program files (one per set of versions) are headed
            // by their file names, which tell them apart.
            const listed = names.length > 1 ? names.flatMap((name) => ['-t', name, name]) : names;
            const numbered = o.numbered ? ['-n'] : [];
            const textName = prefix + stem + '-lister.txt';
            const htmlName = prefix + stem + '-lister.html';
            const [raw, text, html] = await Promise.all([
                runProgram(args.concat('-r'), cwd, files),
                names.length && runProgram(['lister', '-f', o.layout, ...numbered, '-o', stem + '-lister.txt', ...listed], cwd, withPrograms),
                names.length && runProgram(['lister', '-f', 'html', '-p', ...numbered, '-o', stem + '-lister.html', ...listed], cwd, withPrograms),
            ]);
            runs.push(raw);
            for (const [file, bytes] of Object.entries(raw.outputs))
                if (!(file in outputs) && file.endsWith('.bin'))
                    outputs[file] = bytes;
            if (names.length) {
                runs.push(text, html);
                Object.assign(outputs, text.outputs, html.outputs);
                listerText = text.outputs[textName] ? visibleText(text.outputs[textName]) : text.stderrText;
                listerHtml = html.outputs[htmlName] ? decoder.decode(html.outputs[htmlName]) : '';
            }
        }
        keepOutputs(outputs);
        showSummary(main.stderrText);
        showMessages($('messages'), main.stderrText, cwd);
        showListings(outputs);
        const typing = Object.keys(outputs).filter((p) => p.endsWith('.81')).sort();
        $('typing').textContent = typing.map((p) => visibleText(outputs[p])).join('\n');
        $('lister').textContent = listerText;
        $('lister-html').srcdoc = listerHtml;
        showDownloads(outputs);
        // From the press of the button to the results in the page.
        const elapsed = performance.now() - started;
        lastResult = resultOf('assemble', runs, outputs);
        lastResult.milliseconds = elapsed;
        const summary = main.stderrText.split('\n').filter((l) => l.startsWith(' * Version ')).length;
        setStatus(main.status === 0
            ? `Assembled ${path} in ${elapsed.toFixed(0)} ms: ${summary} set${summary === 1 ? '' : 's'} of outputs`
            : `quarn ended with status ${main.status}: see the messages`);
        showTab('messages');
    } catch (error) {
        setStatus(error.message === 'stopped' ? 'Stopped.' : 'Failed: ' + error.message);
    } finally {
        ++runCount;
        setBusy(false);
    }
}

let screenUrl = null;

async function simulate(test) {
    if (busy)
        return;
    readOptions();
    state.files[state.current] = $('source').value;
    const path = state.current;
    const cwd = dirname(path);
    const prefix = cwd ? cwd + '/' : '';
    const o = optionsOf(path);
    const args = zsimArguments(path, o, test);
    setBusy(true);
    setStatus((test ? 'Testing ' : 'Running ') + path + '…');
    $('command').textContent = shellLine(args);
    try {
        const files = runFiles();
        delete files[prefix + 'screen.png'];
        const result = await runProgram(args, cwd, files);
        const output = $('run-output');
        output.textContent = '';
        for (const line of result.stdoutText.split('\n')) {
            const span = document.createElement('span');
            span.textContent = line + '\n';
            if (/: passed \(/.test(line) || /^\d+ passed, 0 failed$/.test(line))
                span.className = 'passed';
            else if (/: failed \(/.test(line) || /^\d+ passed, [1-9]\d* failed$/.test(line))
                span.className = 'failed';
            output.appendChild(span);
        }
        showMessages($('run-messages'), result.stderrText, cwd);
        const picture = result.outputs[prefix + 'screen.png'];
        if (screenUrl)
            URL.revokeObjectURL(screenUrl);
        screenUrl = null;
        $('screen-figure').hidden = !picture;
        if (picture) {
            screenUrl = URL.createObjectURL(new Blob([picture], {type: 'image/png'}));
            $('screen').src = screenUrl;
            $('screen-caption').textContent = `screen.png, ${picture.length} bytes, as zsim wrote it`;
        }
        showDownloads(result.outputs);
        lastResult = resultOf(test ? 'test' : 'run', [result], result.outputs);
        lastResult.milliseconds = result.elapsed;
        // How the run ended: a test file's "N passed, N failed", a
        // routine's first line, or zsim's last message.
        const printed = result.stdoutText.trim().split('\n');
        const messages = result.stderrText.trim().split('\n');
        const ending = test ? printed.pop() : messages.filter(Boolean).pop() || printed[0];
        setStatus(`zsim ended with status ${result.status}` + (ending ? ': ' + ending : ''));
        showTab('run-result');
    } catch (error) {
        setStatus(error.message === 'stopped' ? 'Stopped: the run was ended.' : 'Failed: ' + error.message);
    } finally {
        ++runCount;
        setBusy(false);
    }
}

// --- Wiring.
function newFile(name) {
    const path = joinPath('', name.trim());
    if (!path || path.endsWith('/'))
        return;
    if (!(path in state.files))
        state.files[path] = '';
    openFile(path);
    saveState();
}

function loadExamples() {
    const examples = exampleFiles();
    const changed = Object.keys(examples).filter((p) => p in state.files && state.files[p] !== examples[p]);
    if (changed.length && !confirm('Put back the examples? Your changes to ' + changed.join(', ') + ' are lost.'))
        return;
    for (const [path, text] of Object.entries(examples)) {
        state.files[path] = text;
        delete state.options[path];
    }
    openFile(state.current in state.files ? state.current : Object.keys(examples).sort()[0]);
    saveState();
}

function wire() {
    const source = $('source');
    source.addEventListener('input', () => {
        state.files[state.current] = source.value;
        markedLine = 0;
        paintEditor();
        saveSoon();
    });
    source.addEventListener('scroll', syncScroll);
    // Tab types a tab; Esc, then Tab, leaves the editor as in a form.
    let leaving = false;
    source.addEventListener('keydown', (event) => {
        const escaped = leaving;
        leaving = event.key === 'Escape';
        if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
            event.preventDefault();
            assemble();
        } else if (event.key === 'Tab' && !event.shiftKey && !event.ctrlKey && !escaped) {
            event.preventDefault();
            source.setRangeText('\t', source.selectionStart, source.selectionEnd, 'end');
            source.dispatchEvent(new Event('input'));
        }
    });
    for (const element of document.querySelectorAll('#controls input, #controls select'))
        element.addEventListener('change', readOptions);
    $('assemble').addEventListener('click', assemble);
    $('run').addEventListener('click', () => simulate(false));
    $('test').addEventListener('click', () => simulate(true));
    $('stop').addEventListener('click', () => stopWorker());
    $('new-file-form').addEventListener('submit', (event) => {
        event.preventDefault();
        newFile($('new-file-name').value);
        $('new-file-name').value = '';
    });
    $('delete-file').addEventListener('click', () => {
        const path = state.current;
        if (!confirm('Delete ' + path + '?'))
            return;
        delete state.files[path];
        delete state.options[path];
        const rest = Object.keys(state.files).sort();
        if (!rest.length)
            state.files['new.asm'] = '';
        openFile(rest[0] || 'new.asm');
        saveState();
    });
    $('load-examples').addEventListener('click', loadExamples);
    for (const button of document.querySelectorAll('#tabs [role="tab"]'))
        button.addEventListener('click', () => showTab(button.dataset.tab));
    $('help-open').addEventListener('click', () => $('help').showModal());
}

// What a test or a curious user can ask the page from the console.
window.quarnPlayground = {
    ready: null,
    busy: () => busy,
    runs: () => runCount,
    // One program of the module on files given by path (bytes): its exit
    // status, what it printed and the files it wrote, as Assemble gets them.
    run: (args, cwd, files) => runProgram(args, cwd || '', files || {}),
    lastResult: () => lastResult && {
        kind: lastResult.kind,
        commands: lastResult.commands,
        milliseconds: lastResult.milliseconds,
        modes: lastResult.modes,
        outputs: Object.fromEntries(Object.entries(lastResult.outputs).map(
            ([path, bytes]) => [path, btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''))])),
    },
};

// One small assembly and its listing, once the worker is up: the browser
// compiles the module's functions when they are first called, which would
// otherwise slow the first press of Assemble several times over.
async function warmUp() {
    const files = {'warm.asm': encoder.encode('        org 0E315h\nwarm:   ld a,1\n        ret\n')};
    const first = await runProgram(['quarn', 'warm.asm', '-t'], '', files);
    const made = Object.assign({}, files, first.outputs);
    await Promise.all([runProgram(['quarn', 'warm.asm', '-r'], '', files),
                       runProgram(['lister', 'warm.prg'], '', made),
                       runProgram(['lister', '-f', 'html', '-p', 'warm.prg'], '', made)]);
}

async function start() {
    $('version').textContent = data.version;
    wire();
    if (!(state.current in state.files))
        state.current = Object.keys(state.files).sort()[0];
    openFile(state.current);
    await loadModule();
    await startWorker();
    await warmUp();
    setBusy(false);
    setStatus('Ready: the programs run in this page, offline.');
}

window.quarnPlayground.ready = start().catch((error) => {
    setStatus('The programs could not be started: ' + error.message);
    throw error;
});
